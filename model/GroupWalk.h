#pragma once
// The one depth-first walk of a group tree: groups in pre-order, sub-groups in slot order, each
// group deciding on its way in whether the walk goes below it. The walk keeps its own stack, so
// that a path of tens of thousands of levels costs no call stack.

#include <cstdint>
#include <type_traits>
#include <vector>

// Only the kind of the groups is named here; a caller walks a tree whose class it knows.
class TGruppaParametrov;

// What a group entered tells the walk.
enum class GroupVisit {
    Descend,  // walk its sub-groups, then leave it
    Skip,     // go on with its next sibling; it is not left
    Stop,     // end the whole walk at once; no group is left any more
};

// The leave of a walk that does nothing on the way out.
struct NoGroupLeave {
    template <typename Group>
    void operator()(Group* /*group*/) const {}
};

// Calls enter(group) for root and then for every sub-group that is not null of each group whose
// enter answered Descend, and leave(group) once that group's subtree is done. A group's slots are
// looked at only after its enter returned and each slot when its turn comes, so enter may sort
// or empty the slots of the group it is given (a walk without a leave may have done with the
// slots of the parent when the last of them is entered). False when an enter answered Stop.
template <typename Group, typename Enter, typename Leave>
bool WalkGroups(Group* root, Enter&& enter, Leave&& leave) {
    static_assert(std::is_same_v<std::remove_const_t<Group>, TGruppaParametrov>);
    // Without a leave, a group's level is done once its last slot is taken, so a path costs one
    // level instead of one per group.
    constexpr bool kLeaves = !std::is_same_v<std::remove_cvref_t<Leave>, NoGroupLeave>;
    struct Level {
        Group* group;
        std::uint32_t next;  // the slot to look at next
    };
    switch (enter(root)) {
        case GroupVisit::Stop:
            return false;
        case GroupVisit::Skip:
            return true;
        case GroupVisit::Descend:
            break;
    }
    std::vector<Level> levels;
    // A group without sub-groups is left at once: most groups of a large tree are leaves, and a
    // level for each would cost a push and a pop.
    if (root->subgroups.count == 0) {
        leave(root);
        return true;
    }
    levels.push_back({root, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.group->subgroups.count) {
            Group* const done = level.group;
            levels.pop_back();
            leave(done);
            continue;
        }
        Group* const sub = level.group->subgroups.data[level.next++];
        if constexpr (!kLeaves) {
            if (level.next >= level.group->subgroups.count) {
                levels.pop_back();
            }
        }
        if (sub == nullptr) {
            continue;
        }
        const GroupVisit visit = enter(sub);
        if (visit == GroupVisit::Stop) {
            return false;
        }
        if (visit == GroupVisit::Skip) {
            continue;
        }
        if (sub->subgroups.count == 0) {
            leave(sub);
        } else {
            levels.push_back({sub, 0});
        }
    }
    return true;
}

// The walk for callers that do nothing on the way out.
template <typename Group, typename Enter>
bool WalkGroups(Group* root, Enter&& enter) {
    return WalkGroups(root, enter, NoGroupLeave{});
}

// Calls fn(sub, slot) for each sub-group of group that is not null, in slot order, until fn
// answers false; false then. The groups a few slots ahead are fetched into the cache meanwhile:
// the tens of thousands of sub-groups of a view read just after a load on another thread would
// otherwise keep the caller waiting on memory for each in turn.
template <typename Group, typename Fn>
bool ForEachSubgroup(Group* group, Fn&& fn) {
    constexpr std::uint32_t kAhead = 16;
    constexpr std::size_t kCacheLine = 64;
    const std::uint32_t count = group->subgroups.count;
    Group* const* held = group->subgroups.data;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count && held[i + kAhead] != nullptr) {
            // A group's flags and its sub-group count lie in its first two lines.
            const auto* ahead = reinterpret_cast<const char*>(held[i + kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + kCacheLine);
        }
        if (held[i] != nullptr && !fn(held[i], i)) {
            return false;
        }
    }
    return true;
}
