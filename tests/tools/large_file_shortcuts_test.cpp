// The shortcuts that keep loading and saving of large files fast must give what the general
// routines give: the lookup tables of parameters and sub-groups, the type description reader's
// memory of declarations and names, the direct number texts and integer reading, the one-block
// text buffers, and the duplicate search of the owning arrays. Also the echo of ReportError,
// through which the checker sees every report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/Fayltipov.h"
#include "files/ReadingState.h"
#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"

namespace {

using testing_shared::Message;
using testing_shared::ReportRecorder;

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

class Named : public TParametrIniFayla {
  public:
    explicit Named(const std::string& parameterName)
        : TParametrIniFayla(parameterName.c_str(), kKindText) {}
};

void Append(TGruppaParametrov* group, TParametrIniFayla* parameter) {
    std::int32_t index = -1;
    ASSERT_TRUE(group->parameters.add(parameter, index));
}

TEST(LargeFileShortcuts, ParameterLookupFindsTheFirstOfItsNameInAGroupOfAnySize) {
    // 40 parameters p0..p39 are far more than a group walks without its table.
    TGruppaParametrov group("G", nullptr);
    ASSERT_TRUE(group.parameters.SetCount(1));  // an empty first slot, which is skipped
    for (int i = 0; i < 40; ++i) {
        Append(&group, new Named("p" + std::to_string(i)));
    }
    // A second parameter named p7, as a join adds links after the group's own parameters.
    Append(&group, new TpifLink(group.parameters.data[8]));

    struct Row {
        const char* name;
        const char* key;
        std::int32_t index;
    };
    const Row rows[] = {
        {"the first parameter after the empty slot", "p0", 1},
        {"the last of the group's own", "p39", 40},
        {"of two with one name, the earlier one", "p7", 8},
        {"a name that differs in case is another name", "P7", -1},
        {"a prefix of a name is not the name", "p", -1},
        {"a name that no parameter has", "q", -1},
        {"the empty name", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::int32_t index = 99;
        TParametrIniFayla* found = FindParameter(&group, row.key, index);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(found, row.index >= 0 ? group.parameters.data[row.index] : nullptr);
        EXPECT_EQ(FindParameterNamed(&group, row.key), found);
    }

    // Parameters appended after a search are found by the next one.
    Append(&group, new Named("late"));
    std::int32_t index = -1;
    EXPECT_NE(FindParameter(&group, "late", index), nullptr);
    EXPECT_EQ(index, 42);

    // A slot emptied behind the table's back is not found any more, and the next parameter of
    // that name is; the empty first slot, once filled, is found too.
    delete group.parameters.data[8];
    group.parameters.data[8] = nullptr;
    EXPECT_EQ(FindParameter(&group, "p7", index), group.parameters.data[41]);
    EXPECT_EQ(index, 41);
    group.parameters.data[0] = new Named("p3");
    EXPECT_EQ(FindParameter(&group, "p3", index), group.parameters.data[0]);
    EXPECT_EQ(index, 0);
}

// Names of every length up to 40 bytes, many alike but for one byte at the start, in the middle or
// at the end, are each found in their own slot, also by a name that is part of a longer line.
// Dropping the table changes nothing but where it is built again.
TEST(LargeFileShortcuts, ParameterLookupTellsApartNamesThatDifferInOneByte) {
    TGruppaParametrov group("G", nullptr);
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string base(length, 'k');
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string name = base;
            name[at] = 'x';
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        names.push_back(base);
    }
    for (const std::string& name : names) {
        Append(&group, new Named(name));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "table built once" : "table dropped and built again");
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::int32_t index = -1;
            EXPECT_EQ(FindParameter(&group, names[i].c_str(), index), group.parameters.data[i])
                << names[i];
            EXPECT_EQ(index, static_cast<std::int32_t>(i));
            const std::string line = names[i] + "k=value";
            EXPECT_EQ(FindParameterNamed(&group, std::string_view(line).substr(0, names[i].size())),
                      group.parameters.data[i])
                << names[i];
        }
        EXPECT_EQ(FindParameterNamed(&group, std::string(41, 'k')), nullptr);
        EXPECT_EQ(FindParameterNamed(&group, "kkkkkkkkxk"), nullptr);  // x at none of the places
        group.parameterIndex.Drop();
    }
}

TEST(LargeFileShortcuts, GroupLookupFollowsTheSortOfTheSubgroups) {
    TGruppaParametrov root(TAnsiString(), nullptr);
    std::vector<TGruppaParametrov*> made;
    for (int i = 39; i >= 0; --i) {
        made.push_back(
            FindOrCreateGroup(&root, ("[g" + std::to_string(i) + ".inner]").c_str(), 1, 0));
        ASSERT_NE(made.back(), nullptr);
    }
    TAnsiString path = "g5.inner";
    TGruppaParametrov* before = FindGroupByPath(&root, path);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Bytes(path), "");
    EXPECT_EQ(Bytes(before->parent->name), "g5");

    SortSubgroupsByName(&root);
    ASSERT_EQ(Bytes(root.subgroups.data[0]->name), "g0");
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        TAnsiString each = ("g" + std::to_string(i) + ".inner.rest").c_str();
        TGruppaParametrov* found = FindGroupByPath(&root, each);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(Bytes(found->parent->name), "g" + std::to_string(i));
        EXPECT_EQ(Bytes(each), "rest");
    }
    // Finding an existing path creates nothing.
    EXPECT_EQ(FindOrCreateGroup(&root, "[g5.inner]", 1, 0), before);
    EXPECT_EQ(root.subgroups.count, 40u);
}

TEST(LargeFileShortcuts, RepeatedDeclarationsBehaveAsIfEachWereReadAlone) {
    ReportRecorder recorder;
    ReadingState state;
    state.rootGroup = std::make_unique<TGruppaParametrov>(TAnsiString(), nullptr);
    limitChecks = false;
    std::vector<std::string> lines;
    for (int g = 0; g < 3; ++g) {
        lines.push_back("[G" + std::to_string(g) + "]");
        lines.push_back("Count = int; 1 <= value <= 10");
        lines.push_back("Mode = enum; Off; On; Auto = 5");
        // A list number that the reader refuses is reported, and the line still reads.
        lines.push_back("Bad = enum; A = x; B");
        lines.push_back("Ratio = float; fractionalpartlength <= 1; 0 < value <= 2");
    }
    bool read = true;
    for (const std::string& line : lines) {
        read = read && OnTypesLine(line.c_str(), nullptr, &state);
    }
    limitChecks = true;
    ASSERT_TRUE(read);

    const Message badNumber{"Строка не содержит цифр между разделителями."_cp, "Ошибка"_cp};
    EXPECT_EQ(recorder.Reports(), (std::vector<Message>{badNumber, badNumber, badNumber}));

    ASSERT_EQ(state.rootGroup->subgroups.count, 3u);
    std::vector<TpifEnum*> modes;
    for (std::uint32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        TGruppaParametrov* group = state.rootGroup->subgroups.data[g];
        ASSERT_EQ(group->parameters.count, 4u);
        auto* count = dynamic_cast<TpifInt*>(FindParameter(group, "Count"));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->upper, 10);
        EXPECT_EQ(count->lower, 1);
        auto* ratio = dynamic_cast<TpifFloat*>(FindParameter(group, "Ratio"));
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(ratio->fractionDigits, 1);
        EXPECT_TRUE(ratio->lowerExclusive);
        EXPECT_EQ(ratio->upper, 2.0);
        auto* bad = dynamic_cast<TpifEnum*>(FindParameter(group, "Bad"));
        ASSERT_NE(bad, nullptr);
        ASSERT_EQ(bad->values.count, 2u);
        EXPECT_EQ(bad->values.data[0]->number, 0u);  // "x" is no number: the next one, 0
        EXPECT_EQ(bad->values.data[1]->number, 1u);
        modes.push_back(dynamic_cast<TpifEnum*>(FindParameter(group, "Mode")));
        ASSERT_NE(modes.back(), nullptr);
        ASSERT_EQ(modes.back()->values.count, 3u);
        EXPECT_EQ(modes.back()->values.data[2]->number, 5u);
    }
    // Every list behaves as its own: changing one changes no other.
    modes[0]->values.Edit(2)->name = "Changed";
    modes[0]->values.Edit(2)->number = 9;
    EXPECT_EQ(Bytes(modes[0]->values.data[2]->name), "Changed");
    EXPECT_EQ(Bytes(modes[1]->values.data[2]->name), "Auto");
    EXPECT_EQ(modes[2]->values.data[2]->number, 5u);
    EXPECT_NE(modes[0]->values.data[2], modes[1]->values.data[2]);
    // Parameters of one name in different groups are different parameters with equal names.
    TParametrIniFayla* first = FindParameter(state.rootGroup->subgroups.data[0], "Count");
    TParametrIniFayla* second = FindParameter(state.rootGroup->subgroups.data[1], "Count");
    ASSERT_NE(first, second);
    first->name.CStr()[0] = 'X';
    EXPECT_EQ(Bytes(second->name), "Count");
}

TEST(LargeFileShortcuts, NumberTextsAreTheNumberWritersTexts) {
    TpifFloat real("r", 0, 1e307, -1e307, 2, false, false);
    const double values[] = {0,     -0.0,  0.5,      -0.5,  1.5,       2.456,  -1234.56,
                             0.05,  0.005, 0.0001,   1e-5,  1e-6,      99.995, 99999999.99,
                             1e8,   -1e8,  123456.7, 1e12,  0.1 + 0.2, 7.0,    -7.25,
                             2.675, 1.005, 4.35,     0.045, 1e-4 / 3,  0.99999};
    // Two of the writer's texts read back as a value that it writes otherwise («-0» becomes «0», a
    // zero kept free for a carry goes); the parameter writes the settled text at once.
    struct Settled {
        double x;
        std::uint8_t digits;
        const char* text;
    };
    const Settled settled[] = {{-0.5, 0, "0"}, {99.995, 2, "99.99"}};
    for (const double x : values) {
        for (const std::uint8_t digits : {0, 1, 2, 3, 5, 8, 9, 12}) {
            SCOPED_TRACE(std::to_string(x) + " with " + std::to_string(digits) + " digits");
            real.value = x;
            real.fractionDigits = digits;
            std::string expected = Bytes(FloatToText(x, digits));
            for (const Settled& s : settled) {
                if (s.x == x && s.digits == digits) {
                    expected = s.text;
                }
            }
            EXPECT_EQ(Bytes(real.ToText()), expected);
        }
    }
    // A sweep over values of two fraction digits, the form of most files, and their neighbours.
    real.fractionDigits = 2;
    for (std::int64_t cents = -300000; cents <= 300000; cents += 7) {
        for (const double x : {cents / 100.0, std::nextafter(cents / 100.0, 1e9),
                               std::nextafter(cents / 100.0, -1e9), cents / 1000.0 + 0.0005}) {
            real.value = x;
            ASSERT_EQ(Bytes(real.ToText()), Bytes(FloatToText(x, 2))) << x;
        }
    }

    TpifInt whole("i", 0, INT64_MAX, INT64_MIN, false, false);
    for (const std::int64_t v :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{7}, std::int64_t{999999999},
          std::int64_t{-999999999}, std::int64_t{1000000000}, std::int64_t{-1000000000},
          std::int64_t{1073741824}, std::int64_t{-8589934592}, std::int64_t{9007199254740992},
          std::int64_t{-9007199254740992}}) {
        SCOPED_TRACE(v);
        whole.value = v;
        EXPECT_EQ(Bytes(whole.ToText()), Bytes(FloatToText(static_cast<double>(v), 0)));
    }
    // Beyond 2^53 the double would change the digits; the writer's shape stays.
    whole.value = INT64_MAX;
    EXPECT_EQ(Bytes(whole.ToText()), "9223372036854775807e000");
    whole.value = INT64_MIN;
    EXPECT_EQ(Bytes(whole.ToText()), "-9223372036854775808e000");
    for (std::int64_t v = -20000; v <= 20000; ++v) {
        whole.value = v * 49999;
        ASSERT_EQ(Bytes(whole.ToText()), Bytes(FloatToText(static_cast<double>(v * 49999), 0)));
    }

    TpifBool flag("b", 0);
    for (int v = 0; v < 256; ++v) {
        flag.value = static_cast<std::uint8_t>(v);
        ASSERT_EQ(Bytes(flag.ToText()), Bytes(IntToText(v))) << v;
    }
}

TEST(LargeFileShortcuts, IntegersReadAsTheNumberReaderReadsThem) {
    ReportRecorder recorder;
    const char* const texts[] = {"0",
                                 "-0",
                                 "007",
                                 "42",
                                 "-42",
                                 "123456789012345",
                                 "-999999999999999",
                                 "1234567890123456",
                                 "+5",
                                 "5-",
                                 "1e3",
                                 "",
                                 "-",
                                 " 5",
                                 "5 ",
                                 "4.5",
                                 "2.5",
                                 "--1"};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        TpifInt parameter("i", 77, INT64_MAX, INT64_MIN, false, false);
        recorder.Clear();
        const bool taken = parameter.FromText(text, 3);
        const std::vector<Message> seen = recorder.Reports();

        // What the general reader makes of the same text.
        recorder.Clear();
        double x = 0;
        // An empty text has no bytes at all, which the reader takes as 0.
        const bool number = TextToNumber(x, TAnsiString(text).Data(), true) == kNumberOk;
        std::vector<Message> expected = recorder.Reports();
        if (!number) {
            expected.emplace_back(
                "Неправильное значение '"_cp + std::string(text) + "'" + " в строке 3"_cp,
                "Ошибка"_cp);
        }
        EXPECT_EQ(taken, number);
        EXPECT_EQ(parameter.value, number ? RoundToInt64(x) : 77);
        EXPECT_EQ(seen, expected);
    }
}

TEST(LargeFileShortcuts, TextsFromBytesAndEquality) {
    struct Row {
        const char* name;
        std::string bytes;
        std::uint32_t count;     // of the buffer, the NUL included; 0 for no buffer
        std::uint32_t capacity;  // in steps of 16
    };
    const Row rows[] = {
        {"no bytes give the empty text", "", 0, 0},
        {"fifteen bytes fit the first step", std::string(15, 'a'), 16, 16},
        {"sixteen bytes need the second", std::string(16, 'b'), 17, 32},
        {"bytes after an inner NUL are kept but not read", std::string("ab\0cd", 5), 6, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnsiString text(row.bytes.data(), static_cast<std::uint32_t>(row.bytes.size()));
        if (row.count == 0) {
            EXPECT_EQ(text.Buffer(), nullptr);
            continue;
        }
        ASSERT_NE(text.Buffer(), nullptr);
        EXPECT_EQ(text.Buffer()->count, row.count);
        EXPECT_EQ(text.Buffer()->capacity, row.capacity);
        EXPECT_EQ(std::string(text.Data(), row.bytes.size()), row.bytes);
        EXPECT_EQ(text.Data()[row.bytes.size()], '\0');
    }
    // A copy shares the buffer until it changes; growing and shrinking keep the bytes.
    TAnsiString a("abc", 3);
    TAnsiString b = a;
    EXPECT_EQ(a.Buffer(), b.Buffer());
    b.SetLength(40);
    EXPECT_EQ(Bytes(b), "abc");
    EXPECT_EQ(b.Buffer()->capacity, 48u);
    b = "x";
    EXPECT_EQ(b.Buffer()->capacity, 16u);  // below half of 48: new storage
    EXPECT_EQ(Bytes(a), "abc");

    const char* const words[] = {"", "a", "ab", "b", "Ab", "\xC0", "a b"};
    for (const char* x : words) {
        for (const char* y : words) {
            SCOPED_TRACE(std::string(x) + " vs " + y);
            EXPECT_EQ(TAnsiString(x) == TAnsiString(y), TAnsiString::Compare(x, y) == 0);
            EXPECT_EQ(TAnsiString(x) != TAnsiString(y), TAnsiString::Compare(x, y) != 0);
        }
    }
    TAnsiString withNul("abcd");
    withNul.CStr()[2] = '\0';
    EXPECT_TRUE(withNul == TAnsiString("ab"));
}

TEST(LargeFileShortcuts, DuplicateSearchFindsAPointerInEverySlot) {
    int objects[21];
    TOdnomernoeMnogestvoElementov<int*> slots(16);
    ASSERT_TRUE(slots.Resize(21, false, true, false));
    for (int i = 0; i < 21; ++i) {
        slots.data[i] = &objects[i];
    }
    TOdnomernoeMnogestvoObyektov<int*> owning(nullptr, nullptr, true, 16);
    // The owning array's search, on an array that owns nothing (no slot is destroyed).
    for (std::uint32_t n = 0; n <= 21; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(owning.Resize(n, false, true, false));
        for (std::uint32_t i = 0; i < n; ++i) {
            owning.data[i] = slots.data[i];
        }
        for (std::uint32_t i = 0; i < 21; ++i) {
            EXPECT_EQ(owning.IndexOf(&objects[i]), i < n ? static_cast<std::int32_t>(i) : -1);
        }
    }
    owning.data[20] = &objects[3];  // the first of two equal pointers
    EXPECT_EQ(owning.IndexOf(&objects[3]), 3);
    int outside = 0;
    EXPECT_EQ(owning.IndexOf(&outside), -1);
    for (std::uint32_t i = 0; i < owning.count; ++i) {
        owning.data[i] = nullptr;
    }
}

TEST(LargeFileShortcuts, TheEchoSeesEveryReportBesideTheLogOrThePresenter) {
    ReportRecorder recorder;
    std::vector<Message> echoed;
    const ErrorEcho previous = SetErrorEcho(
        [&echoed](const char* text, const char* caption) { echoed.emplace_back(text, caption); });
    const testing_shared::ScratchFolder folder("orvanta_tools_");
    const std::string log = folder / "Errors.log";

    ReportError("shown", "C");
    ASSERT_TRUE(OpenErrorLog(log.c_str()));
    ReportError("logged", "C");
    ReportError(nullptr, nullptr);
    CloseErrorLog();
    ReportError("shown again", "D");

    EXPECT_EQ(recorder.Reports(), (std::vector<Message>{{"shown", "C"}, {"shown again", "D"}}));
    EXPECT_EQ(tools_test::Contents(log), "[C]: logged\r\n[]: \r\n");
    EXPECT_EQ(echoed, (std::vector<Message>{
                          {"shown", "C"}, {"logged", "C"}, {"", ""}, {"shown again", "D"}}));

    // An empty echo removes it; the previous one comes back from the call.
    const ErrorEcho ours = SetErrorEcho(ErrorEcho());
    ReportError("unechoed", "E");
    EXPECT_EQ(echoed.size(), 4u);
    ASSERT_TRUE(ours);
    SetErrorEcho(previous);
}

}  // namespace
