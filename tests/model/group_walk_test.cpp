// The walk of a group tree: the order in which groups are entered and left, what Skip and Stop
// leave out, slots that the entered group changes itself, and a path far deeper than a walk that
// calls itself could take on a small stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/GroupWalk.h"
#include "model/TGruppaParametrov.h"
#include "shared/SmallStack.h"

namespace {

std::string Name(const TGruppaParametrov* group) {
    return group->parent == nullptr ? "root" : std::string(group->name.Data());
}

// The tree «A» (sub-groups «B», an empty slot, «C» with «E» below), «D»; the empty slot's group
// is kept here so that it dies with the tree.
struct SmallTree {
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    std::unique_ptr<TGruppaParametrov> taken;

    SmallTree() {
        for (const char* path : {"A.B", "A.X", "A.C.E", "D"}) {
            FindOrCreateGroup(root.get(), path, 1, 0);
        }
        auto& slots = root->subgroups.data[0]->subgroups;
        taken.reset(slots.data[1]);
        slots.data[1] = nullptr;
    }
};

// Every enter as "+name", every leave as "-name".
std::vector<std::string> Events(TGruppaParametrov* root,
                                const std::function<GroupVisit(const std::string&)>& decide,
                                bool& completed) {
    std::vector<std::string> events;
    completed = WalkGroups(
        root,
        [&](TGruppaParametrov* group) {
            events.push_back("+" + Name(group));
            return decide(Name(group));
        },
        [&](TGruppaParametrov* group) { events.push_back("-" + Name(group)); });
    return events;
}

TEST(GroupWalk, GroupsAreEnteredInPreOrderAndLeftAfterTheirSubtree) {
    struct Case {
        const char* name;
        std::function<GroupVisit(const std::string&)> decide;
        bool completed;
        std::vector<std::string> events;
    };
    const auto descend = [](const std::string&) { return GroupVisit::Descend; };
    const std::vector<Case> cases = {
        {"every group is walked, empty slots passed over",
         descend,
         true,
         {"+root", "+A", "+B", "-B", "+C", "+E", "-E", "-C", "-A", "+D", "-D", "-root"}},
        {"a skipped group is neither walked below nor left",
         [](const std::string& name) {
             return name == "A" ? GroupVisit::Skip : GroupVisit::Descend;
         },
         true,
         {"+root", "+A", "+D", "-D", "-root"}},
        {"a skipped leaf is not left",
         [](const std::string& name) {
             return name == "B" ? GroupVisit::Skip : GroupVisit::Descend;
         },
         true,
         {"+root", "+A", "+B", "+C", "+E", "-E", "-C", "-A", "+D", "-D", "-root"}},
        {"a stop ends the walk with no group left",
         [](const std::string& name) {
             return name == "E" ? GroupVisit::Stop : GroupVisit::Descend;
         },
         false,
         {"+root", "+A", "+B", "-B", "+C", "+E"}},
        {"a root that stops is all",
         [](const std::string&) { return GroupVisit::Stop; },
         false,
         {"+root"}},
        {"a root that skips is all",
         [](const std::string&) { return GroupVisit::Skip; },
         true,
         {"+root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTree tree;
        bool completed = !c.completed;
        EXPECT_EQ(Events(tree.root.get(), c.decide, completed), c.events);
        EXPECT_EQ(completed, c.completed);
    }
}

TEST(GroupWalk, AGroupWithoutSubgroupsIsLeftAtOnce) {
    auto root = std::make_unique<TGruppaParametrov>("", nullptr);
    bool completed = false;
    EXPECT_EQ(Events(
                  root.get(), [](const std::string&) { return GroupVisit::Descend; }, completed),
              (std::vector<std::string>{"+root", "-root"}));
    EXPECT_TRUE(completed);
}

// The slots of a group are read once its enter has returned and one at a time, so a group that
// reorders or empties its own slots on the way in is walked as it is then.
TEST(GroupWalk, SlotsAreTakenAsTheEnteredGroupLeftThem) {
    SmallTree tree;
    std::unique_ptr<TGruppaParametrov> removed;
    std::vector<std::string> entered;
    WalkGroups(tree.root.get(), [&](TGruppaParametrov* group) {
        entered.push_back(Name(group));
        auto& slots = group->subgroups;
        if (group->parent == nullptr) {
            std::swap(slots.data[0], slots.data[1]);  // «D» before «A»
        } else if (Name(group) == "A") {
            // «C» leaves the tree before the walk gets to its slot.
            removed.reset(slots.data[2]);
            slots.data[2] = nullptr;
        }
        return GroupVisit::Descend;
    });
    EXPECT_EQ(entered, (std::vector<std::string>{"root", "D", "A", "B"}));
}

TEST(GroupWalk, APathOfAHundredThousandLevelsIsWalkedOnASmallStack) {
    constexpr std::uint32_t kDepth = 100000;
    auto root = std::make_unique<TGruppaParametrov>("", nullptr);
    std::string path;
    for (std::uint32_t i = 0; i < kDepth; ++i) {
        path += i == 0 ? "a" : ".a";
    }
    TGruppaParametrov* deepest = FindOrCreateGroup(root.get(), path.c_str(), 1, 0);
    ASSERT_NE(deepest, nullptr);
    testing_shared::RunOnSmallStack([&] {
        std::uint32_t depth = 0;
        std::uint32_t deepestDepth = 0;
        std::vector<const TGruppaParametrov*> left;
        EXPECT_TRUE(WalkGroups(
            static_cast<const TGruppaParametrov*>(root.get()),
            [&](const TGruppaParametrov* group) {
                if (group == deepest) {
                    deepestDepth = depth;
                }
                ++depth;
                return GroupVisit::Descend;
            },
            [&](const TGruppaParametrov* group) { left.push_back(group); }));
        EXPECT_EQ(deepestDepth, kDepth);
        ASSERT_EQ(left.size(), kDepth + 1);
        EXPECT_EQ(left.front(), deepest);
        EXPECT_EQ(left.back(), root.get());
    });
}

}  // namespace
