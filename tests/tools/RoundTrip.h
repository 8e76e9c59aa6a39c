#pragma once
// The round trip of the settings file through the library: load, save, load what was saved, save
// again. A set of files that loads without a message saves to a file that loads without a message
// to the same values, and the second save gives the bytes of the first, whatever the first made of
// the input; input already in the writer's form must come back unchanged. Shared by the tests of
// both locales.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylnastroek.h"
#include "foundation/Preobrazovaniechisel.h"
#include "launch/Zagruzka.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"

namespace tools_test {

struct RoundTripCase {
    const char* name;
    std::string types;
    std::string settings;
    std::string startUp;
    std::string renames;    // empty: no renames file
    std::string firstSave;  // the bytes the first save must give
};

// One parameter's value after a load: where it stands, and its value exactly (a float also with
// the unit of its last declared digit, within half of which a save may round it).
struct LoadedValue {
    std::string where;  // section path and key
    std::string exact;
    double number = 0;
    double unit = 0;  // 0 for every kind but float
    bool operator==(const LoadedValue&) const = default;
};

inline std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// The values of every parameter of the tree, depth first, each group's own before its sub-groups'.
inline std::vector<LoadedValue> ValuesOf(TGruppaParametrov* root) {
    std::vector<LoadedValue> values;
    std::vector<std::pair<TGruppaParametrov*, std::string>> pending = {{root, ""}};
    while (!pending.empty()) {
        auto [group, path] = pending.back();
        pending.pop_back();
        for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
            const TParametrIniFayla* p = group->parameters.data[i];
            if (p == nullptr || p->kind == kKindLink) {
                continue;
            }
            LoadedValue v;
            v.where = path + " / " + Bytes(p->name);
            char text[64];
            switch (p->kind) {
                case kKindText:
                    v.exact = Bytes(static_cast<const TpifAnsiString*>(p)->value);
                    break;
                case kKindFloat: {
                    const auto* f = static_cast<const TpifFloat*>(p);
                    std::snprintf(text, sizeof text, "%a", f->value);
                    v.exact = text;
                    v.number = f->value;
                    v.unit = std::pow(10.0, -f->fractionDigits);
                    break;
                }
                case kKindInt:
                    v.exact = std::to_string(static_cast<const TpifInt*>(p)->value);
                    break;
                case kKindBool:
                    v.exact = std::to_string(static_cast<const TpifBool*>(p)->value);
                    break;
                case kKindEnum:
                    v.exact = std::to_string(static_cast<const TpifEnum*>(p)->value);
                    break;
                default:
                    break;
            }
            values.push_back(v);
        }
        for (std::uint32_t i = group->subgroups.count; i-- > 0;) {
            if (TGruppaParametrov* sub = group->subgroups.data[i]) {
                pending.emplace_back(sub, path + "[" + Bytes(sub->name) + "]");
            }
        }
    }
    return values;
}

// The values of a load and of the load of what it saved are the same: floats within half a unit
// of their last declared digit (the writer rounds them there) or a few units of their last binary
// place, every other value exactly.
inline void ExpectSameValues(const std::vector<LoadedValue>& before,
                             const std::vector<LoadedValue>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].where);
        EXPECT_EQ(after[i].where, before[i].where);
        if (before[i].unit == 0) {
            EXPECT_EQ(after[i].exact, before[i].exact);
        } else {
            EXPECT_LE(std::fabs(after[i].number - before[i].number),
                      0.5 * before[i].unit * 1.001 + std::fabs(before[i].number) * 1e-13)
                << before[i].exact << " became " << after[i].exact;
        }
    }
}

// Loads the files of folder with settingsName as the settings file and saves the tree to
// savedName; gives the values loaded. Messages of either step fail the test, unless quiet is
// given: it is then set to whether the load and save went without any message.
inline std::vector<LoadedValue> LoadAndSave(const testing_shared::ScratchFolder& folder,
                                            const std::string& settingsName,
                                            const std::string& savedName, bool withRenames,
                                            bool* quiet = nullptr) {
    const testing_shared::ReportRecorder recorder;
    LaunchSettings settings;
    settings.typesFile = (folder / "Values.ini").c_str();
    settings.settingsFile = (folder / settingsName).c_str();
    settings.startUpFile = (folder / "StartUp.ini").c_str();
    if (withRenames) {
        settings.renamesFile = (folder / "Descriptions.ini").c_str();
    }
    ReadingState state;
    const bool loaded = LoadFiles(state, settings);
    const bool saved =
        loaded && SaveSettingsFile(state.rootGroup.get(), (folder / savedName).c_str());
    if (quiet != nullptr) {
        *quiet = loaded && saved && recorder.Reports().empty();
    } else {
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(saved);
        EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{})
            << recorder.Readable();
    }
    return loaded ? ValuesOf(state.rootGroup.get()) : std::vector<LoadedValue>{};
}

// The round trip of one set of files. The first save must give firstSave, unless that is null:
// a set that does not load without a message is then no case of the rule, and false is returned
// for it.
inline bool CheckRoundTrip(const std::string& name, const std::string& types,
                           const std::string& settings, const std::string& startUp,
                           const std::string& renames, const std::string* firstSave) {
    SCOPED_TRACE(name);
    const testing_shared::ScratchFolder folder("orvanta_tools_");
    EXPECT_FALSE(folder.Path().empty());
    WriteFile(folder / "Values.ini", types);
    WriteFile(folder / "Parameters.ini", settings);
    WriteFile(folder / "StartUp.ini", startUp);
    WriteFile(folder / "Descriptions.ini", renames);
    const bool withRenames = !renames.empty();

    bool quiet = true;
    const std::vector<LoadedValue> loaded =
        LoadAndSave(folder, "Parameters.ini", "First.ini", withRenames,
                    firstSave == nullptr ? &quiet : nullptr);
    if (!quiet) {
        return false;
    }
    const std::vector<LoadedValue> reloaded =
        LoadAndSave(folder, "First.ini", "Second.ini", withRenames);
    const std::vector<LoadedValue> again =
        LoadAndSave(folder, "Second.ini", "Third.ini", withRenames);
    if (firstSave != nullptr) {
        EXPECT_EQ(Contents(folder / "First.ini"), *firstSave);
    }
    EXPECT_EQ(Contents(folder / "Second.ini"), Contents(folder / "First.ini"));
    ExpectSameValues(loaded, reloaded);
    EXPECT_EQ(again, reloaded)
        << "the saved file must load to exactly the values it was saved from";
    return true;
}

inline void CheckRoundTrip(const RoundTripCase& c) {
    CheckRoundTrip(c.name, c.types, c.settings, c.startUp, c.renames, &c.firstSave);
}

inline RoundTripCase ExamplesCase() {
    const std::filesystem::path examples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
    const std::string settings = Contents(examples / "Parameters.ini");
    return {"the shipped examples come back byte for byte",
            Contents(examples / "Values.ini"),
            settings,
            Contents(examples / "StartUp.ini"),
            Contents(examples / "Descriptions.ini"),
            settings};
}

// Every kind with values that the writer gives another form: blanks around "=", the "" of an
// empty text, a number in the other decimal separator, more fraction digits than declared, list
// names for a coded list, names of a masked list out of order, a flag beyond 1, an empty section
// the types do not declare, and the last line without a line end.
inline const char* const kLooseTypes =
    "[Main]\r\n"
    "Name = ansistring\r\n"
    "Empty = ansistring\r\n"
    "Ratio = float; fractionalpartlength <= 2\r\n"
    "Count = int; 0 <= value <= 1000\r\n"
    "On = bool\r\n"
    "Mode = enum coded; Off = 0; On = 1; Auto = 5\r\n"
    "Rights = enum masked; Read = 1; Write = 2; Delete = 4\r\n"
    "\r\n"
    "[Main.Deep]\r\n"
    "Path = ansistring\r\n";
inline const char* const kLooseStartUp = "[include]\r\n*\r\n";

// separator is the locale's decimal separator, which the writer uses.
inline RoundTripCase LooseCase(char separator) {
    const std::string settings = std::string(
        "[Main]\r\n"
        "Name =  Шлюз \"x\" \r\n"_cp
        "Empty=\"\"\r\n"
        "Ratio = 2,456\r\n"
        "Count = 0042\r\n"
        "On = 2\r\n"
        "Mode = Auto\r\n"
        "Rights = Write | Read\r\n"
        "[Extra]\r\n"
        "[Main.Deep]\r\n"
        "Path = /var/x");
    const std::string saved = std::string(
                                  "[Main]\r\n"
                                  "Name=Шлюз \"x\"\r\n"_cp) +
                              "Empty=\r\n"
                              "Ratio=2" +
                              separator +
                              "46\r\n"
                              "Count=42\r\n"
                              "On=2\r\n"
                              "Mode=5\r\n"
                              "Rights=Read | Write\r\n"
                              "\r\n"
                              "[Main.Deep]\r\n"
                              "Path=/var/x\r\n"
                              "\r\n"
                              "[Extra]\r\n"
                              "\r\n";
    return {"values in other forms settle after the first save",
            kLooseTypes,
            settings,
            kLooseStartUp,
            "",
            saved};
}

// Values and names that loaded without a message but did not come back from the save: numbers
// too long for the reader or the writer's buffer, a start value written empty, a rounding that
// crossed a bound, integers beyond 2^53 and the default bounds, list values whose names are
// numbers or hold "|", numbers no element names, and names of groups and keys that the plain
// writer spelled as other names. separator is the locale's decimal separator.
inline RoundTripCase LostValuesCase(char separator) {
    const std::string sep(1, separator);
    const std::string types =
        "[Numbers]\r\n"
        "Big = float\r\n"
        "Negative = float\r\n"
        "Huge = float\r\n"
        "Tiny = float; fractionalpartlength <= 17\r\n"
        "Middle = float; value <= -1\r\n"
        "Small = float; fractionalpartlength <= 1; 0 < value <= 1e300\r\n"
        "Long = int\r\n"
        "Top = int\r\n"
        "Bottom = int\r\n"
        "Baud = enum; 9600; 19200; 115200\r\n"
        "Picked = enum; 9600; 19200; 115200\r\n"
        "Mode = enum; Off; On; Auto = 5\r\n"
        "Rights = enum masked; Read = 1; Write = 2\r\n"
        "Pipe = enum; A|B = 1; C = 2\r\n"
        "[.Odd]\r\n"
        " = int\r\n"
        " [ = bool\r\n"
        "[.. . ..]\r\n"
        "k = int\r\n";
    const std::string settings =
        "[Numbers]\r\n"
        "Big=1e31\r\n"
        "Negative=-1e30\r\n"
        "Huge=1" +
        sep +
        "5e89\r\n"
        "Tiny=1e-100\r\n"
        "Small=0" +
        sep +
        "01\r\n"
        "Long=123456789012345678\r\n"
        "Top=9223372036854775807\r\n"
        "Bottom=-9223372036854775808\r\n"
        "Baud=19200\r\n"
        "Picked=1\r\n"
        "Mode=7\r\n"
        "Rights=8\r\n"
        "Pipe=A||B\r\n"
        "[.Odd]\r\n"
        " = 5\r\n"
        " [ = 1\r\n"
        "[.. . ..]\r\n"
        "k=3\r\n";
    const std::string saved =
        "[Numbers]\r\n"
        "Big=1e031\r\n"
        "Negative=-1e030\r\n"
        "Huge=1" +
        sep +
        "5e89\r\n"
        "Tiny=1e-100\r\n"
        "Middle=-5e306\r\n"
        "Small=0" +
        sep +
        "01\r\n"
        "Long=123456789012345678e000\r\n"
        "Top=9223372036854775807e000\r\n"
        "Bottom=-9223372036854775808e000\r\n"
        "Baud=19200\r\n"
        "Picked=1\r\n"
        "Mode=7\r\n"
        "Rights=8\r\n"
        "Pipe=A||B\r\n"
        "\r\n"
        "[ .Odd]\r\n"
        " =5\r\n"
        " [=1\r\n"
        "\r\n"
        "[..]\r\n"
        "\r\n"
        "[... ..]\r\n"
        "k=3\r\n"
        "\r\n";
    return {"values and names that the plain writer lost come back",
            types,
            settings,
            kLooseStartUp,
            "",
            saved};
}

// A small deterministic generator, so that every run checks the same sets of files.
class CaseRandom {
  public:
    explicit CaseRandom(std::uint64_t seed) : state(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>((state >> 33) % n);
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&choices)[N]) {
        return choices[Below(N)];
    }

  private:
    std::uint64_t state;
};

// A number as people write it, with the locale's separator: up to 20 digits, maybe a fraction,
// maybe an exponent of up to maxOrder.
inline std::string NumberText(CaseRandom& random, char separator, int maxOrder = 310) {
    std::string text = random.Below(4) == 0 ? "-" : "";
    for (std::uint32_t i = 1 + random.Below(random.Below(3) == 0 ? 20 : 6); i > 0; --i) {
        text += static_cast<char>('0' + random.Below(10));
    }
    if (random.Below(2) == 0) {
        text += separator;
        for (std::uint32_t i = 1 + random.Below(8); i > 0; --i) {
            text += static_cast<char>('0' + random.Below(10));
        }
    }
    if (random.Below(3) == 0) {
        text += "e" + std::to_string(static_cast<int>(random.Below(2 * maxOrder + 1)) - maxOrder);
    }
    return text;
}

// A set of files with random names and values of every kind. Names mix plain letters with the
// pieces that need care (dots, blanks, "[", "|", digits); a few sets break the rule's premise (a
// value beyond a bound, a name used twice) and are left out by the caller.
inline RoundTripCase RandomCase(std::uint64_t seed, char separator) {
    CaseRandom random(seed);
    const char* const namePieces[] = {"a", "Bc", "Сеть"_cp, ".", "..",  " ",
                                      "[", "]",  "|",       "7", "x.y", ""};
    const char* const digitChoices[] = {"0", "1", "2", "5", "9", "16", "17", "20", "99"};
    std::string types;
    std::string settings;
    // A group name takes no "[": the reader takes a name after a "." that begins with one apart
    // from the same name met again later, which is a matter of reading, not of saving.
    const auto name = [&](bool group) {
        std::string n;
        for (std::uint32_t i = random.Below(4); i > 0; --i) {
            const std::string piece = random.Pick(namePieces);
            n += group && piece == "[" ? "(" : piece;
        }
        // A path of blanks and dots alone may name no group.
        return group && n.find_first_not_of(". ") == std::string::npos ? n + "g" : n;
    };
    for (std::uint32_t g = 1 + random.Below(6); g > 0; --g) {
        std::string path = name(true);
        for (std::uint32_t depth = random.Below(3); depth > 0; --depth) {
            path += "." + name(true);
        }
        const std::string section = "[" + path + "]\r\n";
        types += section;
        settings += section;
        for (std::uint32_t k = 1 + random.Below(10); k > 0; --k) {
            // A blank before the key keeps a key that begins with "[" from reading as a section;
            // the number keeps keys of one section apart.
            const std::string key = " " + name(false) + std::to_string(k);
            std::string declaration;
            std::string value;
            switch (random.Below(5)) {
                case 0:
                    declaration =
                        std::string("float; fractionalpartlength <= ") + random.Pick(digitChoices);
                    value = NumberText(random, separator);
                    if (random.Below(4) == 0) {
                        declaration += "; value <= " + value;
                    }
                    break;
                case 1:
                    declaration = "int";
                    // Most integers plain, many of them beyond 2^53.
                    value =
                        random.Below(3) == 0
                            ? NumberText(random, separator)
                            : std::to_string(static_cast<std::int64_t>(random.Below(2000000000)) *
                                                 random.Below(2000000000) -
                                             1000000000000000000);
                    break;
                case 2:
                    declaration = "bool";
                    value = NumberText(random, separator);
                    break;
                case 3: {
                    declaration = random.Below(2) == 0 ? "enum masked" : "enum";
                    std::vector<std::string> texts;
                    for (std::uint32_t e = 1 + random.Below(4); e > 0; --e) {
                        const std::string element = name(false) + std::to_string(e);
                        declaration += "; " + element;
                        if (random.Below(3) == 0) {
                            declaration += " = " + std::to_string(random.Below(40));
                        }
                        // A value text names the element with every "|" of its name doubled.
                        std::string text;
                        for (const char c : element) {
                            text += c == '|' ? std::string("||") : std::string(1, c);
                        }
                        texts.push_back(text);
                    }
                    value = random.Below(3) == 0
                                ? std::to_string(random.Below(50))
                                : texts[random.Below(static_cast<std::uint32_t>(texts.size()))];
                    break;
                }
                default:
                    declaration = "ansistring";
                    value = random.Below(3) == 0 ? "\"\"" : name(false) + "=" + name(false);
                    break;
            }
            types += key + " = " + declaration + "\r\n";
            settings += key + " = " + value + "\r\n";
        }
    }
    return {"a random set of files", types, settings, kLooseStartUp, "", ""};
}

// Seeded random sets of files through the round trip; those that do not load without a message
// are no case of the rule and are counted apart, and they must stay few.
inline void CheckRandomRoundTrips(char separator) {
    int checked = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const RoundTripCase c = RandomCase(seed, separator);
        SCOPED_TRACE(testing::Message() << "seed " << seed << "\n"
                                        << c.types << "\n"
                                        << c.settings);
        if (CheckRoundTrip(c.name, c.types, c.settings, c.startUp, c.renames, nullptr)) {
            ++checked;
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_GE(checked, 35) << "too few random sets loaded without a message";
}

}  // namespace tools_test
