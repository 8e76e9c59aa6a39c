// The tree at sizes that used to break it: a section path of 100,000 levels is made, found,
// walked, sorted and destroyed on a small stack; and the walks that no longer call themselves
// give what the plain walks that call themselves level by level give: the groups a path makes and
// finds, and the order in which a destroyed subtree's parameters die.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/Ogranicheniya.h"
#include "model/TGruppaParametrov.h"
#include "shared/ReportRecorder.h"
#include "shared/SmallStack.h"

namespace {

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// A parameter that notes its name when it dies.
class LoggedParameter : public TParametrIniFayla {
  public:
    static inline std::vector<std::string> deaths;
    static inline int live = 0;
    explicit LoggedParameter(const std::string& parameterName)
        : TParametrIniFayla(parameterName.c_str(), 1) {
        ++live;
    }
    ~LoggedParameter() override {
        deaths.push_back(Bytes(name));
        --live;
    }
};

std::string DeepPath(std::uint32_t depth, const char* element) {
    std::string path = "[";
    for (std::uint32_t i = 0; i < depth; ++i) {
        if (i > 0) {
            path += '.';
        }
        path += element;
    }
    return path + "]";
}

constexpr std::uint32_t kDepth = 100000;

TEST(TreeDepth, APathOfAHundredThousandLevelsIsMadeWalkedSortedAndDestroyed) {
    testing_shared::ReportRecorder recorder;
    LoggedParameter::live = 0;
    testing_shared::RunOnSmallStack([&] {
        auto root = std::make_unique<TGruppaParametrov>("", nullptr);
        const std::string path = DeepPath(kDepth, "a");
        TGruppaParametrov* deepest = FindOrCreateGroup(root.get(), path.c_str(), 3, 0);
        ASSERT_NE(deepest, nullptr);
        std::uint32_t depth = 0;
        for (const TGruppaParametrov* g = deepest; g != root.get(); g = g->parent) {
            ASSERT_EQ(g->subgroups.count, g == deepest ? 0u : 1u);
            ASSERT_EQ(Bytes(g->name), "a");
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);

        // Found again, also with one more level below it.
        EXPECT_EQ(FindOrCreateGroup(root.get(), path.c_str(), 4, 0), deepest);
        TAnsiString rest = (path.substr(1, path.size() - 2) + ".b.c").c_str();
        EXPECT_EQ(FindGroupByPath(root.get(), rest), deepest);
        EXPECT_EQ(Bytes(rest), "b.c");
        TGruppaParametrov* below =
            FindOrCreateGroup(root.get(), (path.substr(0, path.size() - 1) + ".b]").c_str(), 5, 0);
        ASSERT_NE(below, nullptr);
        EXPECT_EQ(below->parent, deepest);

        std::int32_t index = -1;
        TParametrIniFayla* parameter = new LoggedParameter("deep");
        ASSERT_TRUE(deepest->parameters.add(parameter, index));

        EXPECT_FALSE(HasShownSubgroups(root.get()));
        below->shown = 1;
        EXPECT_TRUE(HasShownSubgroups(root.get()));
        int entries = 0;
        EXPECT_TRUE(ListNavigationEntries(root.get(), [&](const TAnsiString&, TGruppaParametrov*) {
            ++entries;
            return true;
        }));
        EXPECT_EQ(entries, 2);  // «[root]» and the path down

        SortSubgroupsByName(root.get());
        EXPECT_EQ(root->subgroups.data[0]->subgroups.data[0]->name, TAnsiString("a"));

        LoggedParameter::deaths.clear();
        root.reset();
        EXPECT_EQ(LoggedParameter::live, 0);
        EXPECT_EQ(LoggedParameter::deaths, std::vector<std::string>{"deep"});
    });
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

// The parameters of a destroyed subtree die group by group in the order of a depth-first walk:
// a group's own parameters, then each sub-group's subtree in slot order. Empty slots are passed
// over.
TEST(TreeDepth, ADestroyedSubtreeDiesInTheOrderOfItsWalk) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto root = std::make_unique<TGruppaParametrov>("", nullptr);
        std::vector<std::string> expected;
        int made = 0;
        // Builds the subtree of group and returns the parameter names in walk order.
        std::function<void(TGruppaParametrov*, int)> grow = [&](TGruppaParametrov* group,
                                                                int level) {
            for (unsigned p = random() % 3; p > 0; --p) {
                const std::string name = "p" + std::to_string(made++);
                TParametrIniFayla* parameter = new LoggedParameter(name);
                std::int32_t index = -1;
                ASSERT_TRUE(group->parameters.add(parameter, index));
                expected.push_back(name);
            }
            if (level == 5) {
                return;
            }
            for (unsigned s = random() % 4; s > 0; --s) {
                if (random() % 6 == 0) {
                    // An empty slot, as an array whose element was taken out holds it.
                    ASSERT_TRUE(group->subgroups.SetCount(group->subgroups.count + 1));
                    continue;
                }
                auto* sub = new TGruppaParametrov(("g" + std::to_string(made++)).c_str(), group);
                std::int32_t index = -1;
                ASSERT_TRUE(group->subgroups.add(sub, index));
                grow(sub, level + 1);
            }
        };
        grow(root.get(), 0);
        LoggedParameter::deaths.clear();
        root.reset();
        EXPECT_EQ(LoggedParameter::deaths, expected);
        EXPECT_EQ(LoggedParameter::live, 0);
    }
}

// ---- the path walks against plain walks that call themselves ----

// A tree of its own for the plain walks, so that they share no code with the program's.
struct Node {
    std::string name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> subgroups;
    std::int32_t lineNumber = 0;
};

Node* PlainFindGroupByPath(Node* group, TAnsiString& path) {
    TAnsiString first;
    TAnsiString rest;
    SplitListItem(path, '.', first, rest);
    Node* match = nullptr;
    for (const auto& sub : group->subgroups) {
        if (sub->name == Bytes(first)) {
            match = sub.get();
            break;
        }
    }
    if (match == nullptr) {
        return nullptr;
    }
    path = rest;
    if (!path.IsEmpty()) {
        if (Node* deeper = PlainFindGroupByPath(match, path)) {
            return deeper;
        }
    }
    return match;
}

Node* PlainFindOrCreateGroup(Node* group, TAnsiString path, std::int32_t lineNumber) {
    group->lineNumber = lineNumber;
    const auto length = static_cast<std::int32_t>(path.Length());
    if (length > 0 && path.Data()[0] == '[') {
        path = path.SubString(2, length - 2);
    }
    path = path.Trim();
    if (path.IsEmpty()) {
        return nullptr;
    }
    Node* found = PlainFindGroupByPath(group, path);
    if (found != nullptr && path.IsEmpty()) {
        return found;
    }
    Node* parent = found != nullptr ? found : group;
    TAnsiString first;
    TAnsiString rest;
    SplitListItem(path, '.', first, rest);
    parent->subgroups.push_back(std::make_unique<Node>());
    Node* created = parent->subgroups.back().get();
    created->name = Bytes(first);
    created->parent = parent;
    if (!rest.IsEmpty()) {
        return PlainFindOrCreateGroup(created, rest, lineNumber);
    }
    group->lineNumber = 0;
    return created;
}

// Both trees as one text: names, line numbers and shape.
void Describe(const Node* node, std::string& out) {
    out += "(" + node->name + ":" + std::to_string(node->lineNumber);
    for (const auto& sub : node->subgroups) {
        Describe(sub.get(), out);
    }
    out += ")";
}

void Describe(const TGruppaParametrov* group, std::string& out) {
    out += "(" + Bytes(group->name) + ":" + std::to_string(group->lineNumber);
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        Describe(group->subgroups.data[i], out);
    }
    out += ")";
}

// The names from the root down to a node, for comparing the groups returned.
std::string Trail(const Node* node) {
    std::string trail;
    for (; node != nullptr && node->parent != nullptr; node = node->parent) {
        trail = "/" + node->name + trail;
    }
    return node == nullptr ? "<none>" : trail;
}

std::string Trail(const TGruppaParametrov* group) {
    std::string trail;
    for (; group != nullptr && group->parent != nullptr; group = group->parent) {
        trail = "/" + Bytes(group->name) + trail;
    }
    return group == nullptr ? "<none>" : trail;
}

std::string RandomPath(std::mt19937& random) {
    // Short names so that paths meet existing groups, and enough of them (over sixteen per
    // level) that the lookup tables of wide groups are used too.
    const char* const pieces[] = {"a", "b", "a", ".", ".", ".", " ", "\t", "[", "]", "..",
                                  "x", "y", "z", "k", "m", "n", "p", "q",  "r", "s", "t",
                                  "u", "v", "w", "c", "d", "e", "f", "g",  "h", "j"};
    std::string path = random() % 3 != 0 ? "[" : "";
    for (unsigned n = random() % 10; n > 0; --n) {
        path += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    }
    if (random() % 3 != 0) {
        path += "]";
    }
    return path;
}

TEST(TreeDepth, PathsMakeAndFindTheGroupsThatThePlainWalksDo) {
    testing_shared::ReportRecorder recorder;
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        Node plainRoot;
        auto root = std::make_unique<TGruppaParametrov>("", nullptr);
        for (int line = 1; line <= 300; ++line) {
            const std::string path = RandomPath(random);
            SCOPED_TRACE("path «" + path + "»");
            const Node* expected = PlainFindOrCreateGroup(&plainRoot, path.c_str(), line);
            const TGruppaParametrov* got = FindOrCreateGroup(root.get(), path.c_str(), line, 0);
            ASSERT_EQ(Trail(got), Trail(expected));
            std::string plainTree;
            std::string tree;
            Describe(&plainRoot, plainTree);
            Describe(root.get(), tree);
            ASSERT_EQ(tree, plainTree);

            const std::string lookup = RandomPath(random);
            TAnsiString plainRest = lookup.c_str();
            TAnsiString rest = lookup.c_str();
            const Node* plainFound = PlainFindGroupByPath(&plainRoot, plainRest);
            const TGruppaParametrov* found = FindGroupByPath(root.get(), rest);
            ASSERT_EQ(Trail(found), Trail(plainFound)) << "lookup «" << lookup << "»";
            ASSERT_EQ(Bytes(rest), Bytes(plainRest)) << "lookup «" << lookup << "»";
        }
    }
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

TEST(TreeDepth, SplittingAViewCutsAsSplittingTheText) {
    std::mt19937 random(3);
    const char pieces[] = {'.', '.', '.', ' ', '\t', 'a', 'b', ';', '\x01', '\xE0'};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (unsigned n = random() % 12; n > 0; --n) {
            text += pieces[random() % sizeof pieces];
        }
        SCOPED_TRACE("text «" + text + "»");
        TAnsiString item;
        TAnsiString rest;
        const bool cut = SplitListItem(text.c_str(), '.', item, rest);
        std::string viewItem = "stale";
        std::string_view viewRest = "stale";
        ASSERT_EQ(SplitListItemView(text, '.', viewItem, viewRest), cut);
        ASSERT_EQ(viewItem, Bytes(item));
        ASSERT_EQ(std::string(viewRest), Bytes(rest));
        // The item as a view, into the text or into the scratch space.
        std::string scratch = "stale";
        std::string_view itemView = "stale";
        ASSERT_EQ(SplitListItemView(text, '.', scratch, itemView, viewRest), cut);
        ASSERT_EQ(std::string(itemView), Bytes(item));
        ASSERT_EQ(std::string(viewRest), Bytes(rest));
    }
}

}  // namespace
