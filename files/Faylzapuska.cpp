#include "files/Faylzapuska.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ReadingDiagnostics.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "model/GroupWalk.h"
#include "model/Ogranicheniya.h"
#include "platform/Codepage.h"

namespace {

TpifLink* AllocateLink(TParametrIniFayla* target) {
    return new (std::nothrow) TpifLink(target);
}

LinkAllocator linkAllocator = AllocateLink;

const char* const kStar = "*";
const char* const kStarDotStar = "*.*";

bool IsStar(const TAnsiString& text) {
    return text.Length() == 1 && text.Data()[0] == '*';
}

// The name between the brackets of a section line, trimmed and in lower case.
TAnsiString SectionName(const TAnsiString& line) {
    const auto length = static_cast<std::int32_t>(line.Length());
    return line.SubString(2, length - 2).Trim().LowerCase();
}

StartUpSectionKind SectionKind(const TAnsiString& name) {
    if (name.SubString(1, 7) == TAnsiString("include")) {
        return StartUpSectionKind::Include;
    }
    if (name.SubString(1, 7) == TAnsiString("exclude")) {
        return StartUpSectionKind::Exclude;
    }
    if (name.SubString(1, 4) == TAnsiString("join")) {
        return StartUpSectionKind::Join;
    }
    return StartUpSectionKind::None;
}

void ReportLineError(const char* text, std::int32_t lineNumber) {
    const TAnsiString message = TAnsiString(text) + IntToText(lineNumber);
    ReportError(message.Data(), "Ошибка"_cp);
}

// A mask is cut into its elements as it is walked, one element per level of the tree, with the
// rest of the mask a view into the line (or into "*.*"); nothing of the mask is copied but the
// element of each level. Both walks keep their own stack of the groups they are in, so that the
// depth of the tree or of the mask costs no call stack.
std::string_view MaskBytes(const TAnsiString& mask) {
    return mask.Data() != nullptr ? std::string_view(mask.Data(), mask.Length())
                                  : std::string_view();
}

bool IsStarMask(std::string_view mask) {
    return mask.size() == 1 && mask[0] == '*';
}

// SetParametersShown with the name "*", for callers that have no text of it.
void ShowAllParameters(TGruppaParametrov* group, std::uint8_t show) {
    auto& parameters = group->parameters;
    for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
        if (parameters.data[i] != nullptr) {
            parameters.data[i]->shown = show;
        }
    }
}

bool Named(const TGruppaParametrov* group, const std::string& name) {
    return MaskBytes(group->name) == name;
}

// One group that a walk is in: its sub-groups are looked at for the element of the mask at this
// level; those that match are walked with the rest of the mask.
struct MaskLevel {
    std::string element;
    std::string_view rest;
    bool any;        // the element is "*": every sub-group matches
    bool last;       // the element ends the mask: the walk goes no deeper
    bool underStar;  // a mask "*" has been turned into "*.*" above: the whole subtree is meant
};

// Sets the shown flag of the groups and parameters that mask names below root. underStar is set
// once a mask "*" has been turned into "*.*": every group reached from then on is part of the
// whole subtree and is set itself. The result counts what was set.
std::int32_t ShowByMask(TGruppaParametrov* root, std::string_view rootMask, std::int32_t lineNumber,
                        std::uint8_t show) {
    std::int32_t count = 0;
    std::vector<MaskLevel> levels;
    // The part of a group's visit before its sub-groups are walked; a mask that ends at this
    // level is applied here at once. True when the sub-groups are to be walked.
    const auto visit = [&](TGruppaParametrov* group, std::string_view mask, bool underStar) {
        group->lineNumber = lineNumber;
        if (IsStarMask(mask)) {
            if (underStar) {
                group->shown = show;
                ShowAllParameters(group, show);
                ++count;
            }
            mask = kStarDotStar;
            underStar = true;
        }
        MaskLevel level{std::string(), std::string_view(), false, false, underStar};
        const bool divided = SplitListItemView(mask, '.', level.element, level.rest);
        level.any = level.element == kStar;
        if (level.any || divided) {
            levels.push_back(std::move(level));
            return true;
        }
        auto& subgroups = group->subgroups;
        bool hasSubgroup = false;
        for (std::uint32_t i = 0; i < subgroups.Count(); ++i) {
            TGruppaParametrov* sub = subgroups.data[i];
            if (sub != nullptr && Named(sub, level.element)) {
                hasSubgroup = true;
                sub->shown = show;
                ShowAllParameters(sub, show);
                ++count;
            }
        }
        if (!hasSubgroup) {
            auto& parameters = group->parameters;
            for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
                TParametrIniFayla* parameter = parameters.data[i];
                if (parameter != nullptr && MaskBytes(parameter->name) == level.element) {
                    parameter->shown = show;
                    ++count;
                }
            }
        }
        return false;
    };
    // levels holds one entry for each group being walked below, so its last one is the level of
    // the group whose sub-group is entered.
    WalkGroups(
        root,
        [&](TGruppaParametrov* group) {
            if (group == root) {
                return visit(root, rootMask, false) ? GroupVisit::Descend : GroupVisit::Skip;
            }
            const MaskLevel& level = levels.back();
            if (!(level.any || Named(group, level.element))) {
                return GroupVisit::Skip;
            }
            // visit may add a level, which moves the one in hand.
            const std::string_view rest = level.rest;
            const bool underStar = level.underStar;
            return visit(group, rest, underStar) ? GroupVisit::Descend : GroupVisit::Skip;
        },
        [&](TGruppaParametrov*) { levels.pop_back(); });
    return count;
}

// Links into target the parameters of the groups that mask names below root, in the order of a
// depth-first walk (a group's own parameters before those of its sub-groups). underStar as in
// ShowByMask. The result adds up what LinkGroupParameters returned for each group.
std::int32_t JoinWalk(TGruppaParametrov* root, TGruppaParametrov* target,
                      std::string_view rootMask) {
    std::int32_t count = 0;
    std::vector<MaskLevel> levels;
    const auto visit = [&](TGruppaParametrov* group, std::string_view mask, bool underStar) {
        if (IsStarMask(mask)) {
            if (underStar) {
                count += LinkGroupParameters(target, group);
            }
            mask = kStarDotStar;
            underStar = true;
        }
        MaskLevel level{std::string(), std::string_view(), false, false, underStar};
        const bool divided = SplitListItemView(mask, '.', level.element, level.rest);
        level.any = level.element == kStar;
        // A last element that is not "*" links the groups it names; their own sub-groups are
        // not walked.
        level.last = !(level.any || divided);
        levels.push_back(std::move(level));
    };
    target->shown = 1;
    WalkGroups(
        root,
        [&](TGruppaParametrov* group) {
            if (group == root) {
                visit(root, rootMask, false);
                return GroupVisit::Descend;
            }
            const MaskLevel& level = levels.back();
            if (!(level.any || Named(group, level.element))) {
                return GroupVisit::Skip;
            }
            if (level.last) {
                count += LinkGroupParameters(target, group);
                return GroupVisit::Skip;
            }
            const std::string_view rest = level.rest;
            const bool underStar = level.underStar;
            visit(group, rest, underStar);
            return GroupVisit::Descend;
        },
        [&](TGruppaParametrov*) { levels.pop_back(); });
    return count;
}

}  // namespace

bool OnStartUpLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    ReadingState* state = CountLine(context);
    if (state == nullptr) {
        return false;
    }
    if (line.IsEmpty()) {
        return true;
    }
    if (line.Data()[0] == '[') {
        state->startUpSection = SectionKind(SectionName(line));
        if (readingDiagnostics != nullptr) {
            readingDiagnostics->StartUpSection(line, state->startUpSection, state->lineCounter);
        }
        return true;
    }
    switch (state->startUpSection) {
        case StartUpSectionKind::Include:
        case StartUpSectionKind::Exclude: {
            const std::uint8_t show = state->startUpSection == StartUpSectionKind::Include ? 1 : 0;
            const bool reached =
                SetShownByMask(state->rootGroup.get(), line, state->lineCounter, show) > 0;
            if (readingDiagnostics != nullptr) {
                readingDiagnostics->StartUpMask(state->rootGroup.get(), line, state->startUpSection,
                                                state->lineCounter, reached);
            }
            return reached;
        }
        case StartUpSectionKind::Join:
            return ReadJoinLine(state->rootGroup.get(), line, state->lineCounter);
        case StartUpSectionKind::None:
            break;
    }
    return true;
}

LinkAllocator SetLinkAllocator(LinkAllocator allocator) {
    const LinkAllocator previous = linkAllocator;
    linkAllocator = allocator != nullptr ? allocator : AllocateLink;
    return previous;
}

std::int32_t SetShownByMask(TGruppaParametrov* group, TAnsiString mask, std::int32_t lineNumber,
                            std::uint8_t show) {
    return ShowByMask(group, MaskBytes(mask), lineNumber, show);
}

bool SetParametersShown(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t show) {
    if (IsStar(name)) {
        ShowAllParameters(group, show);
        return true;
    }
    auto& parameters = group->parameters;
    for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
        TParametrIniFayla* parameter = parameters.data[i];
        if (parameter != nullptr && parameter->name == name) {
            parameter->shown = show;
        }
    }
    return true;
}

bool ReadJoinLine(TGruppaParametrov* root, const TAnsiString& line, std::int32_t lineNumber) {
    root->lineNumber = lineNumber;
    TAnsiString target;
    TAnsiString mask;
    SplitListItem(line, '=', target, mask);
    target = target.Trim();
    mask = mask.Trim();
    if (mask.IsEmpty()) {
        ReportLineError("Не задана маска объединения в строке "_cp, lineNumber);
        return false;
    }
    TGruppaParametrov* targetGroup = FindOrCreateGroup(root, target, lineNumber, 1);
    if (targetGroup == nullptr) {
        return false;
    }
    const bool reached = JoinWalk(root, targetGroup, MaskBytes(mask)) > 0;
    if (readingDiagnostics != nullptr) {
        readingDiagnostics->StartUpMask(root, mask, StartUpSectionKind::Join, lineNumber, reached);
    }
    if (!reached) {
        ReportLineError("Не удаётся объединить параметры по маске в строке "_cp, lineNumber);
        return false;
    }
    root->lineNumber = 0;
    return true;
}

std::int32_t JoinByMask(TGruppaParametrov* group, TGruppaParametrov* target, TAnsiString mask) {
    return JoinWalk(group, target, MaskBytes(mask));
}

std::int32_t LinkGroupParameters(TGruppaParametrov* target, TGruppaParametrov* source) {
    if (source->shown == 0) {
        return 1;
    }
    auto& parameters = source->parameters;
    if (source == target) {
        // The target's own parameters and links are on its page already; linking them again
        // would show every row twice. A target that holds nothing is hidden like any other
        // empty source.
        bool holdsAny = false;
        for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
            holdsAny = holdsAny || parameters.data[i] != nullptr;
        }
        if (!holdsAny) {
            source->shown = 0;
        }
        return 1;
    }
    for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
        TParametrIniFayla* parameter = parameters.data[i];
        if (parameter == nullptr) {
            continue;
        }
        if (parameter->kind == kKindLink) {
            return 1;
        }
        TParametrIniFayla* link = linkAllocator(parameter);
        if (link == nullptr) {
            ReportError("Недостаточно памяти, чтобы создать ссылку на параметр"_cp, "Ошибка"_cp);
            return 0;
        }
        std::int32_t index = 0;
        bool added = false;
        try {
            // A link from the program's own allocator is new, so no slot can hold it.
            added = linkAllocator == AllocateLink ? target->parameters.AddNew(link, index)
                                                  : target->parameters.add(link, index);
        } catch (...) {
            delete link;  // the array could not grow: the link is nobody's yet
            throw;
        }
        if (!added) {
            // A failed append has destroyed the link already; one that was only refused has not.
            delete link;
            ReportError("Недостаточно памяти, чтобы добавить ссылку на параметр"_cp, "Ошибка"_cp);
            return 0;
        }
    }
    source->shown = 0;
    return 1;
}
