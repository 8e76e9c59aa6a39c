#include "files/Faylzapuska.h"

#include <new>

#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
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

// underStar is set once a mask "*" has been turned into "*.*": every group reached from then
// on is part of the whole subtree and is set itself.
std::int32_t ShowByMask(TGruppaParametrov* group, TAnsiString mask, std::int32_t lineNumber,
                        std::uint8_t show, bool underStar) {
    group->lineNumber = lineNumber;
    std::int32_t count = 0;
    if (IsStar(mask)) {
        if (underStar) {
            group->shown = show;
            SetParametersShown(group, kStar, show);
            ++count;
        }
        mask = kStarDotStar;
        underStar = true;
    }
    TAnsiString first;
    TAnsiString rest;
    const bool divided = SplitListItem(mask, '.', first, rest);
    auto& subgroups = group->subgroups;
    if (IsStar(first) || divided) {
        const bool any = IsStar(first);
        for (std::uint32_t i = 0; i < subgroups.Count(); ++i) {
            TGruppaParametrov* sub = subgroups.data[i];
            if (sub != nullptr && (any || sub->name == first)) {
                count += ShowByMask(sub, rest, lineNumber, show, underStar);
            }
        }
        return count;
    }
    bool hasSubgroup = false;
    for (std::uint32_t i = 0; i < subgroups.Count(); ++i) {
        TGruppaParametrov* sub = subgroups.data[i];
        if (sub != nullptr && sub->name == first) {
            hasSubgroup = true;
            sub->shown = show;
            SetParametersShown(sub, kStar, show);
            ++count;
        }
    }
    if (!hasSubgroup) {
        auto& parameters = group->parameters;
        for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
            TParametrIniFayla* parameter = parameters.data[i];
            if (parameter != nullptr && parameter->name == first) {
                parameter->shown = show;
                ++count;
            }
        }
    }
    return count;
}

// first is set only on the outermost call, which shows the target; underStar as in ShowByMask.
std::int32_t JoinWalk(TGruppaParametrov* group, TGruppaParametrov* target, TAnsiString mask,
                      bool first, bool underStar) {
    std::int32_t count = 0;
    if (first) {
        target->shown = 1;
    }
    if (IsStar(mask)) {
        if (underStar) {
            count += LinkGroupParameters(target, group);
        }
        mask = kStarDotStar;
        underStar = true;
    }
    TAnsiString element;
    TAnsiString rest;
    const bool divided = SplitListItem(mask, '.', element, rest);
    auto& subgroups = group->subgroups;
    const bool any = IsStar(element);
    for (std::uint32_t i = 0; i < subgroups.Count(); ++i) {
        TGruppaParametrov* sub = subgroups.data[i];
        if (sub == nullptr || !(any || sub->name == element)) {
            continue;
        }
        if (any || divided) {
            count += JoinWalk(sub, target, rest, false, underStar);
        } else {
            count += LinkGroupParameters(target, sub);
        }
    }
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
        state->startUpSection = StartUpSectionKind::None;
        state->startUpSection = SectionKind(SectionName(line));
        return true;
    }
    switch (state->startUpSection) {
        case StartUpSectionKind::Include:
            return SetShownByMask(state->rootGroup.get(), line, state->lineCounter, 1) > 0;
        case StartUpSectionKind::Exclude:
            return SetShownByMask(state->rootGroup.get(), line, state->lineCounter, 0) > 0;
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
    return ShowByMask(group, mask, lineNumber, show, false);
}

bool SetParametersShown(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t show) {
    const bool all = IsStar(name);
    auto& parameters = group->parameters;
    for (std::uint32_t i = 0; i < parameters.Count(); ++i) {
        TParametrIniFayla* parameter = parameters.data[i];
        if (parameter != nullptr && (all || parameter->name == name)) {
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
    if (JoinWalk(root, targetGroup, mask, true, false) == 0) {
        ReportLineError("Не удаётся объединить параметры по маске в строке "_cp, lineNumber);
        return false;
    }
    root->lineNumber = 0;
    return true;
}

std::int32_t JoinByMask(TGruppaParametrov* group, TGruppaParametrov* target, TAnsiString mask) {
    return JoinWalk(group, target, mask, true, false);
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
        if (!target->parameters.add(link, index)) {
            // A failed append has destroyed the link already; one that was only refused has not.
            delete link;
            ReportError("Недостаточно памяти, чтобы добавить ссылку на параметр"_cp, "Ошибка"_cp);
            return 0;
        }
    }
    source->shown = 0;
    return 1;
}
