// Tests of the parameter tree: finding and creating groups along paths, parameter lookup, the
// memory messages, destruction of whole subtrees, the sort by names and the navigation entries.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/TGruppaParametrov.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

using testing_shared::Message;

// Data() is tested before use because building a std::string from a null pointer is undefined.
// Passing the length as well keeps the comparison over the whole text rather than up to the first
// zero byte.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// A parameter that counts the live objects of its class, so that tests see which ones died.
class CountedParameter : public TParametrIniFayla {
  public:
    // One counter serves the whole process, so it carries over from test to test unless the
    // fixture resets it.
    static inline int live = 0;
    explicit CountedParameter(const char* parameterName) : TParametrIniFayla(parameterName, 1) {
        ++live;
    }
    // The groups delete their parameters through TParametrIniFayla pointers, so the count falls
    // only because the base destructor is virtual.
    ~CountedParameter() override { --live; }
};

// The group owns the parameter from here on and deletes it with itself. ASSERT_TRUE needs a void
// function and leaves only this helper, so a test goes on after a failed add.
void AddParameter(TGruppaParametrov* group, TParametrIniFayla* parameter) {
    std::int32_t index = -1;
    ASSERT_TRUE(group->parameters.add(parameter, index));
}

// Adds a group made directly, for names that no path can give (the empty name).
TGruppaParametrov* AddGroup(TGruppaParametrov* parent, const char* name) {
    // Handing the parent to the constructor does not put the group into the parent's array; the
    // add below does that, and only then will the parent delete it.
    auto* group = new TGruppaParametrov(name, parent);
    std::int32_t index = -1;
    EXPECT_TRUE(parent->subgroups.add(group, index));
    return group;
}

// The names of the group's sub-group slots in order; an empty slot shows as "<null>".
std::vector<std::string> SubgroupNames(const TGruppaParametrov* group) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        const TGruppaParametrov* sub = group->subgroups.data[i];
        names.push_back(sub ? Bytes(sub->name) : "<null>");
    }
    return names;
}

// The names from the root's child down to the group, joined by "/".
std::string PathOf(const TGruppaParametrov* group) {
    std::string path;
    // The walk stops at the group without a parent, so the root's empty name stays out of the
    // path. From C it builds "C", then "B/C", then "A/B/C"; a null group gives an empty path.
    for (; group != nullptr && group->parent != nullptr; group = group->parent) {
        path = path.empty() ? Bytes(group->name) : Bytes(group->name) + "/" + path;
    }
    return path;
}

// Each test gets a fresh, unnamed root without a parent, and a recorder that catches the messages
// the model would show.
class GroupsTest : public ::testing::Test {
  protected:
    void SetUp() override { CountedParameter::live = 0; }
    // The allocator hook is process-wide, so a failing one left in place would break the creation
    // of groups in the tests that run afterwards.
    void TearDown() override { SetGroupAllocator(nullptr); }

    // The result is null for an empty path and when a group cannot be made. The 7 is the same for
    // every call, and no test here checks it.
    TGruppaParametrov* Group(const char* path, std::uint8_t madeByJoin = 0) {
        return FindOrCreateGroup(root.get(), path, 7, madeByJoin);
    }

    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    testing_shared::ReportRecorder recorder;
};

TEST_F(GroupsTest, ConstructionGivesAnEmptyGroup) {
    // This group names the root as its parent but is not in the root's array, so it dies with this
    // scope alone and the root never deletes it.
    TGruppaParametrov group("Name", root.get());
    EXPECT_EQ(group.parent, root.get());
    EXPECT_EQ(Bytes(group.name), "Name");
    EXPECT_TRUE(group.caption.IsEmpty());
    EXPECT_EQ(group.shown, 0);
    EXPECT_EQ(group.madeByJoin, 0);
    EXPECT_EQ(group.parameters.count, 0u);
    EXPECT_EQ(group.subgroups.count, 0u);
    EXPECT_EQ(group.lineNumber, 0);
}

// A is made first on its own, so the longer path has to reuse it and create only B and C.
TEST_F(GroupsTest, CreatesTheMissingGroupsOfAPathAndFindsThemAgain) {
    TGruppaParametrov* a = Group("[A]");
    ASSERT_NE(a, nullptr);
    TGruppaParametrov* c = Group("[A.B.C]");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PathOf(c), "A/B/C");
    // Comparing pointers, not names, proves that the second call went through the same A and did
    // not build a twin beside it.
    EXPECT_EQ(c->parent->parent, a);
    EXPECT_EQ(SubgroupNames(root.get()), std::vector<std::string>{"A"});
    EXPECT_EQ(SubgroupNames(a), std::vector<std::string>{"B"});

    // Looking the paths up again, with or without brackets, must return the same objects; A still
    // holding a single B shows that nothing was added twice.
    EXPECT_EQ(Group("[A.B.C]"), c);
    EXPECT_EQ(Group("A.B"), c->parent);
    EXPECT_EQ(SubgroupNames(a), std::vector<std::string>{"B"});
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(GroupsTest, PathSpellingsNameTheGroupsTheyShould) {
    struct Row {
        const char* description;
        const char* path;
        const char* expected;
    };
    // The rows share one tree, so later spellings find what earlier ones made. An opening bracket
    // costs the text its last character whatever that is: "[AB" becomes "A", and "[A.B" becomes
    // "A.", whose empty last part is ignored.
    const Row rows[] = {
        {"brackets and dots name a nested group", "[A.B]", "A/B"},
        {"the same path without brackets names the same group", "A.B", "A/B"},
        {"blanks around names and inside brackets are trimmed", "[ A . B ]", "A/B"},
        {"an unclosed header loses its last character", "[AB", "A"},
        {"a path cut to «A.» names A, its empty rest ignored", "[A.B", "A"},
        {"a doubled dot is a dot inside one name", "[A..B]", "A.B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        TGruppaParametrov* group = Group(row.path);
        ASSERT_NE(group, nullptr);
        // PathOf joins with "/", so a single group called "A.B" cannot be mistaken for a B inside
        // A.
        EXPECT_EQ(PathOf(group), row.expected);
    }
    // Six spellings leave just two groups under the root, A and the one with a dot in its name.
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"A", "A.B"}));
    EXPECT_EQ(SubgroupNames(root->subgroups.data[0]), std::vector<std::string>{"B"});
    EXPECT_TRUE(recorder.Reports().empty());
}

// Null alone does not mean a failure: an empty path gives it silently, while a failed creation
// also shows a message.
TEST_F(GroupsTest, EmptyPathsGiveNullWithoutAMessage) {
    for (const char* path : {"[]", "[ ]", "", "[", "  "}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Group(path), nullptr);
    }
    EXPECT_EQ(root->subgroups.count, 0u);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(GroupsTest, NamesCompareExactlyAndBelongToTheirParent) {
    TGruppaParametrov* lower = Group("[a]");
    TGruppaParametrov* upper = Group("[A]");
    EXPECT_NE(lower, upper);
    TGruppaParametrov* xb = Group("[X.B]");
    TGruppaParametrov* yb = Group("[Y.B]");
    EXPECT_NE(xb, yb);
    EXPECT_EQ(PathOf(yb), "Y/B");
    // New groups are appended, so the array keeps the order of creation until it is sorted.
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"a", "A", "X", "Y"}));
}

// Names that share all but their last byte, or are a prefix of each other, or hold a NUL (whose
// bytes count up to it), among few siblings (walked) and many (indexed, neighbours tried first).
TEST_F(GroupsTest, NearNamesAreToldApartAmongFewAndManySiblings) {
    for (const int fillers : {0, 40}) {
        SCOPED_TRACE(fillers);
        root = std::make_unique<TGruppaParametrov>("", nullptr);
        for (int i = 0; i < fillers; ++i) {
            Group(("[f" + std::to_string(i) + "]").c_str());
        }
        TGruppaParametrov* withNul = Group("[ab]");
        withNul->name = TAnsiString("ab\0cd", 5);
        struct Case {
            const char* path;
            const char* name;  // of the group found or made
        };
        const Case cases[] = {{"[abc]", "abc"}, {"[abd]", "abd"},   {"[a]", "a"},
                              {"[ab]", "ab"},   {"[abcd]", "abcd"}, {"[bbc]", "bbc"}};
        std::vector<TGruppaParametrov*> made;
        for (const Case& c : cases) {
            made.push_back(Group(c.path));
            ASSERT_NE(made.back(), nullptr) << c.path;
        }
        EXPECT_EQ(made[3], withNul);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(Group(cases[i].path), made[i]) << cases[i].path;
            if (i != 3) {
                EXPECT_EQ(Bytes(made[i]->name), cases[i].name);
            }
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(made[i], made[j]) << cases[i].path << " " << cases[j].path;
            }
        }
        EXPECT_EQ(root->subgroups.Count(), static_cast<std::uint32_t>(fillers) + 6);
    }
}

// The flag goes to every group that the call creates, here both P and Q. Groups that already exist
// keep theirs, whether the later call passes 1 or 0.
TEST_F(GroupsTest, MadeByJoinIsSetOnNewGroupsOnly) {
    TGruppaParametrov* q = Group("[P.Q]", 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->madeByJoin, 1);
    EXPECT_EQ(q->parent->madeByJoin, 1);

    TGruppaParametrov* k = Group("[K]", 0);
    EXPECT_EQ(Group("[K]", 1), k);
    EXPECT_EQ(k->madeByJoin, 0);
    EXPECT_EQ(Group("[P.Q]", 0), q);
    EXPECT_EQ(q->madeByJoin, 1);
}

// The slots from the root down to the group, so that groups of the same name differ.
std::vector<std::int32_t> SlotTrail(const TGruppaParametrov* group) {
    std::vector<std::int32_t> slots;
    for (; group != nullptr && group->parent != nullptr; group = group->parent) {
        slots.insert(slots.begin(),
                     group->parent->subgroups.IndexOf(const_cast<TGruppaParametrov*>(group)));
    }
    return slots;
}

// Every group's path, depth first, as a settings file lists its sections.
void ListPaths(const TGruppaParametrov* group, const std::string& path,
               std::vector<std::string>& paths) {
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        const TGruppaParametrov* sub = group->subgroups.data[i];
        if (sub != nullptr) {
            const std::string own = path.empty() ? Bytes(sub->name) : path + "." + Bytes(sub->name);
            paths.push_back("[" + own + "]");
            ListPaths(sub, own, paths);
        }
    }
}

TGruppaParametrov* GroupAt(TGruppaParametrov* root, const std::vector<std::int32_t>& slots) {
    for (const std::int32_t slot : slots) {
        root = root->subgroups.data[slot];
    }
    return root;
}

// A cursor only chooses which slots are compared first: with it, two trees that take the same
// steps find and make the same groups in the same slots as without it. Their paths come in
// the order of the tree and at random; some groups are wide enough for lookup tables, and some
// get a second sub-group of an existing name or lose one, which a table must not hide.
TEST_F(GroupsTest, ACursorFindsAndMakesWhatTheSearchAlone) {
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto plain = std::make_unique<TGruppaParametrov>("", nullptr);
        auto guided = std::make_unique<TGruppaParametrov>("", nullptr);
        GroupPathCursor cursor;
        const auto name = [&] { return "n" + std::to_string(random() % 40); };
        const auto check = [&](const std::string& path) {
            SCOPED_TRACE("path «" + path + "»");
            const TGruppaParametrov* expected = FindOrCreateGroup(plain.get(), path.c_str(), 1, 0);
            const TGruppaParametrov* got =
                FindOrCreateGroup(guided.get(), path.c_str(), 1, 0, &cursor);
            ASSERT_EQ(got == nullptr, expected == nullptr);
            ASSERT_EQ(SlotTrail(got), SlotTrail(expected));
        };
        for (int step = 0; step < 150; ++step) {
            const unsigned what = random() % 10;
            if (what < 5) {
                std::string path = name();
                for (unsigned depth = random() % 3; depth > 0; --depth) {
                    path += "." + name();
                }
                check(path);
            } else if (what < 8) {
                std::vector<std::string> paths;
                ListPaths(plain.get(), "", paths);
                for (const std::string& path : paths) {
                    check(path);
                }
            } else {
                // The same change in both trees, at a group found by its slots.
                std::vector<std::string> paths;
                ListPaths(plain.get(), "", paths);
                if (paths.empty()) {
                    continue;
                }
                const std::string& path = paths[random() % paths.size()];
                TAnsiString rest = path.substr(1, path.size() - 2).c_str();
                const std::vector<std::int32_t> slots =
                    SlotTrail(FindGroupByPath(plain.get(), rest));
                for (TGruppaParametrov* tree : {plain.get(), guided.get()}) {
                    TGruppaParametrov* group = GroupAt(tree, slots);
                    if (what == 8) {
                        AddGroup(group->parent, Bytes(group->name).c_str());
                    } else {
                        TGruppaParametrov*& slot = group->parent->subgroups.data[slots.back()];
                        DestroyGroup(slot);
                        slot = nullptr;
                    }
                }
            }
        }
        std::vector<std::string> plainPaths;
        std::vector<std::string> guidedPaths;
        ListPaths(plain.get(), "", plainPaths);
        ListPaths(guided.get(), "", guidedPaths);
        EXPECT_EQ(guidedPaths, plainPaths);
        // The root is wide enough for its lookup table.
        EXPECT_GE(guided->subgroups.count, 16u);
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

// The path is both input and output: each matched name is cut from its front. For "A.X.Y" the
// search enters A, finds no X there and leaves "X.Y". When not even the first name matches, the
// result is null and not the root.
TEST_F(GroupsTest, FindGroupByPathLeavesTheUnmatchedPart) {
    TGruppaParametrov* b = Group("[A.B]");
    struct Row {
        const char* description;
        const char* path;
        TGruppaParametrov* expected;
        const char* remaining;
    };
    const Row rows[] = {
        {"a whole match leaves nothing", "A.B", b, ""},
        {"the deepest group reached is the result", "A.X.Y", b->parent, "X.Y"},
        {"a partial match below the first level stops there", "A.B.Z", b, "Z"},
        {"no match at all leaves the path unchanged", "Z.A", nullptr, "Z.A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        // Each row needs its own copy, since the search shortens the string it is given.
        TAnsiString path = row.path;
        EXPECT_EQ(FindGroupByPath(root.get(), path), row.expected);
        EXPECT_EQ(Bytes(path), row.remaining);
    }
}

TEST_F(GroupsTest, FindParameterLooksAtTheGroupsOwnParametersOnly) {
    TGruppaParametrov* a = Group("[A]");
    TGruppaParametrov* b = Group("[A.B]");
    ASSERT_TRUE(a->parameters.SetCount(1));  // an empty slot first, which the search skips
    AddParameter(a, new CountedParameter("x"));
    AddParameter(a, new CountedParameter("X"));
    AddParameter(b, new CountedParameter("deep"));

    // The starting 99 is neither a valid slot here nor the -1 of a failed search, so an index that
    // was not written would show.
    std::int32_t index = 99;
    TParametrIniFayla* found = FindParameter(a, "X", index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(found->name), "X");
    // The index is the slot in the array, with the empty one counted: slot 0 is empty, "x" is in 1
    // and "X" in 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(FindParameter(a, "x", index), a->parameters.data[1]);
    EXPECT_EQ(index, 1);

    EXPECT_EQ(FindParameter(a, "deep", index), nullptr);
    EXPECT_EQ(index, -1);
    // The name is compared as given; unlike the names in a path, it is not trimmed.
    EXPECT_EQ(FindParameter(a, " x"), nullptr);
    EXPECT_NE(FindParameter(b, "deep"), nullptr);
}

// Parameters hang at the root, in two branches and at different depths, so a level that the
// destruction skipped would leave the count above zero.
TEST_F(GroupsTest, DestroyingAGroupDestroysItsWholeSubtree) {
    TGruppaParametrov* c = Group("[A.B.C]");
    AddParameter(c, new CountedParameter("c1"));
    AddParameter(c, new CountedParameter("c2"));
    AddParameter(c->parent, new CountedParameter("b1"));
    AddParameter(Group("[D]"), new CountedParameter("d1"));
    AddParameter(root.get(), new CountedParameter("r1"));
    ASSERT_EQ(CountedParameter::live, 5);

    root.reset();
    EXPECT_EQ(CountedParameter::live, 0);
}

TEST_F(GroupsTest, DestroyingALinkLeavesItsTarget) {
    TGruppaParametrov* a = Group("[A]");
    auto* target = new CountedParameter("t");
    AddParameter(a, target);
    {
        // A second tree on the stack, so that the closing brace destroys the joined group and the
        // link in it while the target's own tree lives on.
        TGruppaParametrov other("", nullptr);
        TGruppaParametrov* joined = FindOrCreateGroup(&other, "[J]", 1, 1);
        AddParameter(joined, new TpifLink(target));
    }
    // The link died with its tree, but the target is still owned by A. Had the link deleted it, A
    // would be left with a dangling pointer and would delete it again.
    EXPECT_EQ(CountedParameter::live, 1);
    EXPECT_EQ(FindParameter(a, "t"), target);
}

// Plays the part of an allocation that fails every time.
TGruppaParametrov* NoMemory(const TAnsiString& /*name*/, TGruppaParametrov* /*parent*/) {
    return nullptr;
}

// Succeeds for the first group asked for and fails for every later one.
int allocationsLeft = 0;
// The counter is tested before it is lowered: with 1 the first call succeeds and leaves 0, and
// later calls return null. A test must set it before installing this function.
TGruppaParametrov* FailAfterFirst(const TAnsiString& name, TGruppaParametrov* parent) {
    return allocationsLeft-- > 0 ? new TGruppaParametrov(name, parent) : nullptr;
}

// Hands out a group that the parent already holds, so that adding it is refused.
TGruppaParametrov* ExistingSibling(const TAnsiString& /*name*/, TGruppaParametrov* parent) {
    // The parent must already have a sub-group, because slot 0 is read without a check.
    return parent->subgroups.data[0];
}

// Two failures are provoked: B under A with no memory at all, then Q after P was made. Each gives
// one message, and the lookup of the existing A in between gives none.
TEST_F(GroupsTest, AGroupThatCannotBeCreatedIsReported) {
    TGruppaParametrov* a = Group("[A]");
    SetGroupAllocator(NoMemory);
    EXPECT_EQ(Group("[A.B]"), nullptr);
    EXPECT_EQ(a->subgroups.count, 0u);
    EXPECT_EQ(Group("[A]"), a);  // finding needs no allocation

    allocationsLeft = 1;
    SetGroupAllocator(FailAfterFirst);
    EXPECT_EQ(Group("[P.Q]"), nullptr);
    // The group made earlier on the same path stays.
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"A", "P"}));
    // P was added before Q failed, and it is neither removed nor given an empty slot for Q.
    EXPECT_EQ(root->subgroups.data[1]->subgroups.count, 0u);

    const Message message{"Недостаточно памяти, чтобы создать группу параметров"_cp, "Ошибка"_cp};
    EXPECT_EQ(recorder.Reports(), (std::vector<Message>{message, message}));
}

TEST_F(GroupsTest, AGroupThatCannotBeAddedIsReportedAndTheTreeStaysWhole) {
    TGruppaParametrov* a = Group("[A]");
    AddParameter(a, new CountedParameter("p"));
    // Creating Z now yields A itself, which the root's array refuses as a duplicate. The error
    // path must not delete the refused object, since the root still holds it.
    SetGroupAllocator(ExistingSibling);
    EXPECT_EQ(Group("[Z]"), nullptr);
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{
                  {"Недостаточно памяти, чтобы добавить группу параметров"_cp, "Ошибка"_cp}}));
    // The refused group was the parent's own, so it must still be there, whole.
    EXPECT_EQ(SubgroupNames(root.get()), std::vector<std::string>{"A"});
    // A destroyed group would have taken its parameter along, so a count of 1 shows that A was
    // left alone.
    EXPECT_EQ(CountedParameter::live, 1);
    EXPECT_EQ(Bytes(FindParameter(a, "p")->name), "p");
}

TEST_F(GroupsTest, DisplayCaptionPrefersTheCaption) {
    TGruppaParametrov* a = Group("[A]");
    EXPECT_EQ(Bytes(DisplayCaption(a)), "A");
    a->caption = "Shown";
    EXPECT_EQ(Bytes(DisplayCaption(a)), "Shown");
    // An empty caption counts as none, so the name comes back.
    a->caption = "";
    EXPECT_EQ(Bytes(DisplayCaption(a)), "A");
}

TEST_F(GroupsTest, HasShownSubgroupsLooksAtEveryLevel) {
    TGruppaParametrov* a = Group("[A]");
    TGruppaParametrov* deep = Group("[B.C.D]");
    EXPECT_FALSE(HasShownSubgroups(root.get()));
    // Only the deepest group is marked; B and C above it are not, so the root's answer has to come
    // from below them.
    deep->shown = 1;
    EXPECT_TRUE(HasShownSubgroups(root.get()));
    EXPECT_FALSE(HasShownSubgroups(a));
    EXPECT_FALSE(HasShownSubgroups(deep));  // its own flag does not count
    a->shown = 1;
    deep->shown = 0;
    EXPECT_TRUE(HasShownSubgroups(root.get()));
}

// The names "b" and "B" compare as equal. From b, B, A the sort picks A as the smallest and swaps
// it with the first slot, which gives A, B, b. A stable sort would give A, b, B and fail here, so
// the algorithm itself is part of what is tested.
TEST_F(GroupsTest, SortMovesEqualNamesAsTheSelectionSortSwaps) {
    Group("[b]");
    Group("[B]");
    Group("[A]");
    SortSubgroupsByName(root.get());
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"A", "B", "b"}));
}

// The groups are created out of order on three levels, which shows that the sort descends into
// each group, while the parameters keep their order.
TEST_F(GroupsTest, SortRecursesAndKeepsParameterOrder) {
    TGruppaParametrov* z = Group("[Z]");
    Group("[Z.y]");
    Group("[Z.X]");
    Group("[Z.X.2]");
    Group("[Z.X.1]");
    Group("[M]");
    AddParameter(z, new CountedParameter("second"));
    AddParameter(z, new CountedParameter("first"));
    SortSubgroupsByName(root.get());
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"M", "Z"}));
    EXPECT_EQ(SubgroupNames(z), (std::vector<std::string>{"X", "y"}));
    EXPECT_EQ(SubgroupNames(z->subgroups.data[0]), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Bytes(z->parameters.data[0]->name), "second");
}

TEST_F(GroupsTest, SortFillsEmptySlotsFromTheEndAndPutsEmptyNamesFirst) {
    Group("[C]");
    TGruppaParametrov* gone = Group("[gone]");
    Group("[A]");
    Group("[B]");
    AddGroup(root.get(), "");
    // Empty the second slot, as a group taken out of the array would leave it; the empty slot
    // stands before names that the sort has to compare.
    delete gone;
    // The slot has to be cleared once its group is deleted, since the root later deletes whatever
    // its slots still hold.
    root->subgroups.data[1] = nullptr;
    // The caption marks the group without a name, so that it can be recognised after the sort has
    // moved it.
    root->subgroups.data[4]->caption = "unnamed";

    SortSubgroupsByName(root.get());
    // The count stays at five: the empty slot is kept and moves behind the groups. The empty name
    // is a real group and sorts before "A".
    EXPECT_EQ(SubgroupNames(root.get()), (std::vector<std::string>{"", "A", "B", "C", "<null>"}));
    EXPECT_EQ(Bytes(root->subgroups.data[0]->caption), "unnamed");
}

// Collects the entries that the sink receives; stops after `limit` entries when it is not 0.
struct Entries {
    std::vector<std::pair<std::string, TGruppaParametrov*>> got;
    std::size_t limit = 0;
    // The returned function keeps a pointer to this object, which must therefore outlive it. The
    // entry is stored before the limit is tested, so with a limit of 2 the second entry is still
    // recorded and its call returns false.
    NavigationSink Sink() {
        return [this](const TAnsiString& text, TGruppaParametrov* group) {
            got.emplace_back(Bytes(text), group);
            return limit == 0 || got.size() < limit;
        };
    }
};

// The root has no parent, so there is no way up, and having neither name nor caption it appears
// under a fixed text. A is shown but has no sub-groups, so it gets no entry of its own.
TEST_F(GroupsTest, NavigationOfTheRootWithOneShownPage) {
    Group("[A]")->shown = 1;
    Entries entries;
    EXPECT_TRUE(ListNavigationEntries(root.get(), entries.Sink()));
    EXPECT_EQ(entries.got, (std::vector<std::pair<std::string, TGruppaParametrov*>>{
                               {"[Корневая группа параметров]"_cp, root.get()}}));
}

TEST_F(GroupsTest, NavigationNamesParentSelfAndTheSubgroupsThatLeadFurther) {
    TGruppaParametrov* a = Group("[A]");
    a->caption = "Alpha";
    TGruppaParametrov* b = Group("[A.B]");
    Group("[A.B.C]")->shown = 1;                      // B leads further down
    Group("[A.D]")->shown = 1;                        // shown, but has no sub-groups
    TGruppaParametrov* e = Group("[A.E.F]")->parent;  // has sub-groups, none shown
    ASSERT_NE(e, nullptr);

    using List = std::vector<std::pair<std::string, TGruppaParametrov*>>;
    Entries ofA;
    EXPECT_TRUE(ListNavigationEntries(a, ofA.Sink()));
    // The order is the parent after an arrow, the group itself in brackets, then the sub-groups. B
    // is listed although it is not shown itself, because C below it is; D has nothing below it,
    // and nothing below E is shown.
    EXPECT_EQ(ofA.got, (List{{std::string("<- ") + "Корневая группа параметров"_cp, root.get()},
                             {"[Alpha]", a},
                             {"B", b}}));

    Entries ofB;
    EXPECT_TRUE(ListNavigationEntries(b, ofB.Sink()));
    EXPECT_EQ(ofB.got, (List{{"<- Alpha", a}, {"[B]", b}}));

    Entries ofE;  // nothing shown below: only the way back up
    EXPECT_TRUE(ListNavigationEntries(e, ofE.Sink()));
    EXPECT_EQ(ofE.got, (List{{"<- Alpha", a}}));

    Entries stopped;
    stopped.limit = 2;
    // A would give three entries. The sink refuses after the second, so the listing ends early and
    // returns false to tell this from a full run.
    EXPECT_FALSE(ListNavigationEntries(a, stopped.Sink()));
    EXPECT_EQ(stopped.got.size(), 2u);
}

}  // namespace
