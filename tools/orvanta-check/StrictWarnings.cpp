/*
 * Collects warnings about input files that load but lose or hide something. The readers call the
 * hooks while the files load; the hooks record what later checks need, such as declaration lines
 * and the lines of keys, and may add a warning. A warning can also own a range of the run's shared
 * message list, found from the list's length at two moments, so the hooks rely on being called in
 * reading order. Begin comes first, then the load with its hooks, then Finish for the checks on
 * the tree and the raw bytes, and last Write, which sorts and prints.
 */
#include "tools/orvanta-check/StrictWarnings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/ReportError.h"
#include "model/GroupWalk.h"
#include "model/Ogranicheniya.h"
#include "model/Poiskparametrov.h"
#include "platform/Codepage.h"

namespace {

std::string_view Bytes(const TAnsiString& text) {
    // An empty text gives an empty view without a call to Data(). The view borrows the text's
    // bytes, so it holds only while that text lives unchanged.
    return text.IsEmpty() ? std::string_view() : std::string_view(text.Data(), text.Length());
}

std::string Utf8(const TAnsiString& text) {
    return platform::Cp1251ToUtf8(Bytes(text));
}

std::string Utf8(std::string_view text) {
    return platform::Cp1251ToUtf8(text);
}

// "[A.B]" as the settings file writes the section of group.
std::string Section(const TGruppaParametrov* group) {
    return "[" + Utf8(TPoiskParametrov::SectionPath(group)) + "]";
}

const char* KindName(std::uint8_t kind) {
    switch (kind) {
        case kKindText:
            return "ansistring";
        case kKindFloat:
            return "float";
        case kKindInt:
            return "int";
        case kKindBool:
            return "bool";
        case kKindEnum:
            return "enum";
        default:
            // Whatever kind has no case above is named link, so a new kind needs its own case or
            // the warnings would call it a link.
            return "link";
    }
}

std::string_view Trimmed(std::string_view text) {
    // Only spaces and tabs are cut: "\t a b " becomes "a b", while a lone CR stays and does not
    // count as empty.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameIgnoringCase(const TAnsiString& name, const std::string& element) {
    // Both sides are lowered by TAnsiString, so the name and the mask element follow the same case
    // rules.
    return name.LowerCase() == TAnsiString(element.c_str()).LowerCase();
}

// Why a start-up mask reaches nothing below root, walked level by level as the start-up reader
// walks it: the groups reached so far, and at the level where none is left, what was looked for.
// Empty when the walk does reach something (the failure lay elsewhere).
std::string WhyNothing(const TGruppaParametrov* root, std::string_view mask, bool join) {
    // The groups held here all lie at one depth, and the list is never empty: the walk returns
    // before an empty next could replace it, so groups.front() can be read in every round.
    std::vector<const TGruppaParametrov*> groups{root};
    std::string_view rest = mask;
    const auto where = [&groups] {
        // The root is the group without a parent. When a "*" has reached several groups, the text
        // names just the first of them.
        return groups.front()->parent == nullptr ? std::string("at the top level")
                                                 : "below " + Section(groups.front());
    };
    for (;;) {
        if (rest.size() == 1 && rest[0] == '*') {
            // "*" at the end of a mask stands for every sub-group of the groups reached.
            for (const TGruppaParametrov* group : groups) {
                if (group->subgroups.count > 0) {
                    return std::string();
                }
            }
            return groups.front()->parent == nullptr
                       ? "no group is declared for \"*\" to reach"
                       : Section(groups.front()) + " has no sub-groups for \".*\" to reach";
        }
        std::string element;
        std::string_view after;
        // Each round takes one element off the mask. For "A.b.*" with a group A that holds B, the
        // first round reaches A; the second finds no "b" but matches B without case, so the answer
        // is that 'b' matches a name below [A] only when case is ignored.
        const bool divided = SplitListItemView(rest, '.', element, after);
        const bool any = element == "*";
        std::vector<const TGruppaParametrov*> next;
        bool caseOnly = false;
        for (const TGruppaParametrov* group : groups) {
            for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
                const TGruppaParametrov* sub = group->subgroups.data[i];
                if (sub == nullptr) {
                    continue;
                }
                // Names must match byte for byte. A match that differs in case alone never
                // continues the walk; it only selects a more helpful reason later.
                if (any || Bytes(sub->name) == element) {
                    next.push_back(sub);
                } else if (SameIgnoringCase(sub->name, element)) {
                    caseOnly = true;
                }
            }
            // For a join mask the last element is not tried against keys, so its reason speaks of
            // groups alone. For other masks a matching key means that something was reached, hence
            // the empty result.
            if (!divided && !any && !join) {
                // A last element also names the keys of a group without such a sub-group.
                for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
                    const TParametrIniFayla* parameter = group->parameters.data[i];
                    if (parameter == nullptr) {
                        continue;
                    }
                    if (Bytes(parameter->name) == element) {
                        return std::string();
                    }
                    caseOnly = caseOnly || SameIgnoringCase(parameter->name, element);
                }
            }
        }
        if (next.empty()) {
            const std::string named = "'" + Utf8(element) + "'";
            if (any) {
                return "no sub-groups " + where() + " for \"*\" to reach";
            }
            if (caseOnly) {
                return named + " matches a name " + where() +
                       " only when case is ignored, and masks keep case";
            }
            std::string why = "no group " + std::string(join || divided ? "" : "or key ") +
                              "is named " + named + " " + where();
            // An element such as "Net*" was compared as a literal name, since only an element
            // equal to "*" is a wildcard.
            if (element.find('*') != std::string::npos) {
                why += "; \"*\" stands only for a whole name";
            }
            return why;
        }
        // The last element named a group, so the mask does reach something and there is no reason
        // to give.
        if (!divided && !any) {
            return std::string();
        }
        groups = std::move(next);
        rest = after;
    }
}

// Whether bytes are valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF); first gets
// the offset of the first byte above 127, or npos when there is none.
bool ValidUtf8(std::string_view bytes, std::size_t& first) {
    first = std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The offset is set even if a later byte makes the text invalid, so the result has to be
        // tested before first is used.
        if (first == std::string_view::npos) {
            first = i;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The lead byte fixes the length. C0 and C1 could only begin overlong forms, 80 to BF are
        // continuation bytes without a lead, and F5 and up lie beyond U+10FFFF; all of these end
        // in the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and this test also keeps bytes[i +
        // k] within range below.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0u) != 0x80u) {
                return false;
            }
            // Each continuation byte adds six bits: D0 9F starts as 0x10 and becomes 0x10 << 6 |
            // 0x1F = 0x41F.
            code = (code << 6) | (c & 0x3Fu);
        }
        // The lead byte alone lets some bad codes through: E0 80 80 gives 0, ED A0 80 gives 0xD800
        // and F4 90 80 80 gives 0x110000. Two-byte forms need no test, because C2 80 already gives
        // 0x80.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

// The line that the reader gives the byte at offset: LF and NUL end a line, a CR ends none.
std::int32_t LineAt(std::string_view bytes, std::size_t offset) {
    std::int32_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        line += bytes[i] == '\n' || bytes[i] == '\0' ? 1 : 0;
    }
    return line;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Both arguments are kept as references, so they must outlive this object. The message texts are
// not read until Write, and must not be removed or reordered before then.
StrictWarnings::StrictWarnings(const LaunchSettings& launch, const std::vector<std::string>& texts)
    : settings(launch), reports(texts) {}

void StrictWarnings::Begin() {
    mark = reports.size();
    waiting.clear();
}

void StrictWarnings::Mark() {
    // Warnings added with Related::After began their range at the length the list had then; the
    // messages printed since are theirs, and the range closes here.
    for (const std::size_t index : waiting) {
        warnings[index].relatedEnd = reports.size();
    }
    waiting.clear();
    mark = reports.size();
}

void StrictWarnings::Add(File file, std::int32_t line, std::string text, Related related) {
    Warning warning{file, line, std::move(text)};
    if (related == Related::Before) {
        // Takes the messages from the last mark up to now: with the mark at 3 and five messages in
        // the list, those at 3 and 4.
        warning.relatedBegin = mark;
        warning.relatedEnd = reports.size();
    } else if (related == Related::After) {
        warning.relatedBegin = reports.size();
        warning.relatedEnd = reports.size();
        // Stored as an index, since a pointer would not survive the growth of warnings. It is the
        // position that the push_back below fills.
        waiting.push_back(warnings.size());
    }
    warnings.push_back(std::move(warning));
}

void StrictWarnings::Declaration(TGruppaParametrov* group, const TAnsiString& name,
                                 std::uint8_t kind, std::string_view valueText, std::int32_t line) {
    Mark();
    const std::string key(Bytes(name));
    // The first declaration of a name in a group fixes the kind that later ones are compared with.
    // A repeat of another kind is reported and leaves the entry as it was; a repeat of the same
    // kind only moves lastLine.
    const auto [entry, made] = declarations.try_emplace({group, key}, Declared{line, line, kind});
    if (!made) {
        if (entry->second.kind != kind) {
            Add(File::Types, line,
                "'" + Utf8(key) + "' of " + Section(group) + " is declared again as " +
                    KindName(kind) + ", but line " + std::to_string(entry->second.firstLine) +
                    " declared it as " + KindName(entry->second.kind) +
                    ": this declaration is ignored");
            return;
        }
        entry->second.lastLine = line;
    }
    if (kind != kKindEnum) {
        return;
    }
    // The values of a list are separated by ";": a single value that holds a "," is most often
    // a list written with the wrong separator.
    const std::size_t cut = valueText.find(';');
    // The text before the first ";" is not part of the list, and without a ";" there is no list to
    // check.
    if (cut == std::string_view::npos) {
        return;
    }
    std::string_view items = valueText.substr(cut + 1);
    std::vector<std::string_view> values;
    while (!items.empty()) {
        const std::size_t next = items.find(';');
        const std::string_view item = Trimmed(items.substr(0, next));
        if (!item.empty()) {
            values.push_back(item);
        }
        items = next == std::string_view::npos ? std::string_view() : items.substr(next + 1);
    }
    // "a;b,c" yields the single value "b,c" and is reported; "a;b,c;d" has two values and is not.
    // Empty items were dropped, so a trailing ";" does not hide the case.
    if (values.size() == 1 && values.front().find(',') != std::string_view::npos) {
        Add(File::Types, line,
            "the list of '" + Utf8(key) + "' has the one value '" + Utf8(values.front()) +
                R"(': list values are separated by ";", not ",")");
    }
}

void StrictWarnings::SettingsHeaderLine(const TAnsiString& text, std::int32_t line) {
    Mark();
    // Blank lines are passed over, and one warning stands for the whole header however many lines
    // it has.
    if (headerWarned || Trimmed(Bytes(text)).empty()) {
        return;
    }
    headerWarned = true;
    Add(File::Settings, line,
        "a line before the first section is no setting: it is kept as the file's header and "
        "no key on it is read");
}

void StrictWarnings::SettingsKey(TGruppaParametrov* group, TParametrIniFayla* parameter,
                                 std::int32_t line, bool taken) {
    const auto key = [&] { return "'" + Utf8(parameter->name) + "' of " + Section(group); };
    // There is no Mark() at the start, unlike in the other hooks: the messages that this line has
    // already printed must stay after the mark, so that Related::Before below can take them. The
    // key is recorded even when its value is refused, which keeps it out of CheckMissingKeys.
    const auto [entry, first] = keyLines.try_emplace(parameter, line);
    if (!first) {
        Add(File::Settings, line,
            key() + " is given again (first on line " + std::to_string(entry->second) +
                "): the last value read wins and a save writes the key once");
    }
    if (!taken) {
        Add(File::Settings, line,
            "the value of " + key() + " is refused, so the key keeps " +
                (first ? "its initial value '" : "the value '") + Utf8(parameter->ToText()) +
                "', which a save writes",
            Related::Before);
    }
    entry->second = line;
    // Moves the mark past this line's messages, so that the next key's warning does not claim them
    // too.
    Mark();
}

void StrictWarnings::StartUpSection(const TAnsiString& text, StartUpSectionKind kind,
                                    std::int32_t line) {
    Mark();
    if (kind == StartUpSectionKind::None) {
        Add(File::StartUp, line,
            "the section " + Utf8(Trimmed(Bytes(text))) +
                " is none of include, exclude and join: the lines under it are ignored");
    }
}

void StrictWarnings::StartUpMask(const TGruppaParametrov* root, const TAnsiString& mask,
                                 StartUpSectionKind section, std::int32_t line, bool reached) {
    Mark();
    // Counted before the test of reached, so a mask that reaches nothing still keeps Finish from
    // saying that the start-up file has no such line.
    ++masks;
    if (reached) {
        return;
    }
    const std::string why = WhyNothing(root, Bytes(mask), section == StartUpSectionKind::Join);
    // The reader's own failure message is printed after this hook, so the warning waits for it
    // until the next Mark().
    Add(File::StartUp, line,
        "the mask '" + Utf8(mask) + "' reaches nothing" + (why.empty() ? "" : ": " + why),
        Related::After);
}

void StrictWarnings::ScanBytes(File file, const TAnsiString& name) {
    std::ifstream in(Utf8(name), std::ios::binary);
    if (!in) {
        return;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view text = bytes;
    std::size_t skipped = 0;
    if (text.starts_with(kByteOrderMark)) {
        Add(file, 1,
            "the file begins with a UTF-8 byte order mark: it is skipped, but the file is "
            "likely UTF-8 and not Windows-1251");
        skipped = kByteOrderMark.size();
    }
    std::size_t first = 0;
    // Plain ASCII also passes as valid UTF-8 but leaves first at npos, so it gives no warning.
    // Windows-1251 Cyrillic seldom passes: "Пр" is CF F0, and F0 is no continuation byte.
    if (ValidUtf8(text.substr(skipped), first) && first != std::string_view::npos) {
        // first counts from behind the byte order mark, so the skipped bytes are added back before
        // the line is looked up in the whole text.
        Add(file, LineAt(text, skipped + first),
            "the text is valid UTF-8 with bytes above 127: it is likely not Windows-1251 and "
            "shows garbled (iconv -f UTF-8 -t CP1251 converts it)");
    }
}

void StrictWarnings::CheckMissingKeys(TGruppaParametrov* root) {
    // The limit checks report what is wrong; here that text goes with the warning alone.
    std::vector<std::string> said;
    // The presenter refers to the local said, so the previous one has to be put back before this
    // method returns.
    ErrorPresenter previous = SetErrorPresenter(
        [&said](const char* text, const char*) { said.push_back(platform::Cp1251ToUtf8(text)); });
    WalkGroups(root, [&](TGruppaParametrov* group) {
        if (group->madeByJoin) {
            return GroupVisit::Skip;
        }
        for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
            const TParametrIniFayla* parameter = group->parameters.data[i];
            if (parameter == nullptr || parameter->kind == kKindLink ||
                keyLines.contains(parameter)) {
                continue;
            }
            // Emptied before each check, so that a warning quotes only the messages of its own
            // parameter.
            said.clear();
            if (parameter->CheckOwnLimits()) {
                continue;
            }
            const auto declared = declarations.find({group, std::string(Bytes(parameter->name))});
            const std::int32_t line =
                declared != declarations.end() ? declared->second.lastLine : 0;
            std::string text = "'" + Utf8(parameter->name) + "' of " + Section(group) +
                               " is missing from the settings file, and its initial value '" +
                               Utf8(parameter->ToText()) +
                               "' is outside its own limits: a save refuses it";
            for (std::size_t k = 0; k < said.size(); ++k) {
                text += (k == 0 ? ": «" : "», «") + said[k];
            }
            if (!said.empty()) {
                text += "»";
            }
            Add(File::Types, line, std::move(text));
        }
        return GroupVisit::Descend;
    });
    SetErrorPresenter(std::move(previous));
}

void StrictWarnings::Finish(TGruppaParametrov* root, bool loaded) {
    // Closes the range of a last mask that no further hook followed. This must come before Write,
    // whose sort would make the waiting indexes point at other warnings.
    Mark();
    // These checks need a complete load: one that broke off may leave keyLines and masks short,
    // and keys or masks would then be reported as absent. The byte scans below run either way.
    if (loaded && root != nullptr) {
        CheckMissingKeys(root);
        if (masks == 0) {
            Add(File::StartUp, 1,
                "the start-up file has no include, exclude or join line: the editor shows no "
                "group");
        }
    }
    ScanBytes(File::Types, settings.typesFile);
    ScanBytes(File::Settings, settings.settingsFile);
    ScanBytes(File::StartUp, settings.startUpFile);
    if (!settings.renamesFile.IsEmpty()) {
        ScanBytes(File::Renames, settings.renamesFile);
    }
}

std::size_t StrictWarnings::Write(std::FILE* err) {
    // The files sort in the order of the File enumeration. The sort is stable, so warnings on one
    // line keep the order in which they were added.
    std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const Warning& warning : warnings) {
        // Indexed by the value of File, so this order must match the enumeration.
        const TAnsiString* names[] = {&settings.typesFile, &settings.settingsFile,
                                      &settings.startUpFile, &settings.renamesFile};
        std::string line = Utf8(*names[static_cast<int>(warning.file)]) + ":" +
                           std::to_string(warning.line) + ": warning: " + warning.text;
        // A warning without messages has the range 0 to 0 and adds nothing. Otherwise the messages
        // follow the text, as in «first», «second».
        for (std::size_t k = warning.relatedBegin; k < warning.relatedEnd; ++k) {
            line += (k == warning.relatedBegin ? ": «" : "», «") + reports[k];
        }
        if (warning.relatedEnd > warning.relatedBegin) {
            line += "»";
        }
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), err);
    }
    std::fflush(err);
    return warnings.size();
}
