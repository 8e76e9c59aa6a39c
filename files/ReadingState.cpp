#include "files/ReadingState.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

ReadingState* CountLine(void* context) {
    auto* state = static_cast<ReadingState*>(context);
    if (state != nullptr) {
        ++state->lineCounter;
    }
    return state;
}

void ReportNoValueAtLine(std::int32_t lineNumber) {
    const TAnsiString message =
        "Не найдено значение параметра в строке "_cp + IntToText(lineNumber);
    ReportError(message.Data(), "Ошибка"_cp);
}

bool OpenSection(ReadingState* state, const TAnsiString& line) {
    // The group left behind is seldom read again soon: the lookup table of its parameters goes,
    // so that its memory serves the next group's.
    if (state->currentGroup != nullptr) {
        state->currentGroup->parameterIndex.Drop();
    }
    state->currentGroup = FindOrCreateGroup(state->rootGroup.get(), line, state->lineCounter, 0,
                                            &state->sectionCursor);
    if (state->currentGroup != nullptr && state->currentGroup->name.IsEmpty()) {
        state->namelessSections.push_back(state->currentGroup);
    }
    return state->currentGroup != nullptr;
}

namespace {

// A group that no line of a saved settings file makes again: it has no name, so it writes no
// section line; nothing of it or below it is written; the type description did not make it and
// no join made it (the start-up file makes those again when it is read after a save).
bool Hollow(const TGruppaParametrov* group) {
    const auto empty = [](const auto& array) {
        return std::all_of(array.data, array.data + array.count,
                           [](const auto* slot) { return slot == nullptr; });
    };
    return group->parent != nullptr && group->name.IsEmpty() && group->declared == 0 &&
           group->madeByJoin == 0 && empty(group->parameters) && empty(group->subgroups);
}

std::size_t Depth(const TGruppaParametrov* group) {
    std::size_t depth = 0;
    for (; group->parent != nullptr; group = group->parent) {
        ++depth;
    }
    return depth;
}

}  // namespace

void DropHollowNamelessSections(ReadingState& state) {
    std::vector<TGruppaParametrov*>& groups = state.namelessSections;
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    // The deepest first, so that a group is looked at only after the groups below it; a group
    // removed on the way up is not looked at again.
    std::vector<std::pair<std::size_t, TGruppaParametrov*>> byDepth;
    byDepth.reserve(groups.size());
    for (TGruppaParametrov* group : groups) {
        byDepth.emplace_back(Depth(group), group);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::unordered_set<const TGruppaParametrov*> removed;
    for (const auto& entry : byDepth) {
        TGruppaParametrov* group = entry.second;
        while (!removed.contains(group) && Hollow(group)) {
            TGruppaParametrov* parent = group->parent;
            const std::int32_t slot = parent->subgroups.IndexOf(group);
            if (slot < 0) {
                break;
            }
            // The later sub-groups move up a slot, as they stand in a tree read from the saved
            // file; the parent's name table indexes slots and is made anew.
            auto& subgroups = parent->subgroups;
            std::copy(subgroups.data + slot + 1, subgroups.data + subgroups.count,
                      subgroups.data + slot);
            subgroups.Resize(subgroups.count - 1, false, false, true);
            parent->subgroupIndex.Drop();
            removed.insert(group);
            DestroyGroup(group);
            group = parent;
        }
    }
    if (!removed.empty() && removed.contains(state.currentGroup)) {
        state.currentGroup = nullptr;
    }
    if (!removed.empty()) {
        state.sectionCursor.levels.clear();  // it may name a group that is gone
    }
    groups.clear();
}

bool OpenWrittenSection(ReadingState* state, const TAnsiString& line) {
    if (OpenSection(state, line) && state->currentGroup->name.IsEmpty()) {
        state->currentGroup = nullptr;
    }
    return state->currentGroup != nullptr;
}
