// The walks of the start-up file and of the settings writer at sizes that used to break them:
// they keep their own stack, so a tree or a mask of any depth is walked on a small stack; and
// they give exactly what plain walks that call themselves for the next level give.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/Faylzapuska.h"
#include "model/Ogranicheniya.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifBool.h"
#include "model/TpifLink.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "shared/SmallStack.h"

namespace {

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- plain walks that call themselves ----

bool IsStar(const TAnsiString& text) {
    return text.Length() == 1 && text.Data()[0] == '*';
}

std::int32_t PlainShowByMask(TGruppaParametrov* group, TAnsiString mask, std::int32_t lineNumber,
                             std::uint8_t show, bool underStar) {
    group->lineNumber = lineNumber;
    std::int32_t count = 0;
    if (IsStar(mask)) {
        if (underStar) {
            group->shown = show;
            SetParametersShown(group, "*", show);
            ++count;
        }
        mask = "*.*";
        underStar = true;
    }
    TAnsiString first;
    TAnsiString rest;
    const bool divided = SplitListItem(mask, '.', first, rest);
    auto& subgroups = group->subgroups;
    if (IsStar(first) || divided) {
        for (std::uint32_t i = 0; i < subgroups.count; ++i) {
            TGruppaParametrov* sub = subgroups.data[i];
            if (sub != nullptr && (IsStar(first) || sub->name == first)) {
                count += PlainShowByMask(sub, rest, lineNumber, show, underStar);
            }
        }
        return count;
    }
    bool hasSubgroup = false;
    for (std::uint32_t i = 0; i < subgroups.count; ++i) {
        TGruppaParametrov* sub = subgroups.data[i];
        if (sub != nullptr && sub->name == first) {
            hasSubgroup = true;
            sub->shown = show;
            SetParametersShown(sub, "*", show);
            ++count;
        }
    }
    if (!hasSubgroup) {
        for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
            TParametrIniFayla* parameter = group->parameters.data[i];
            if (parameter != nullptr && parameter->name == first) {
                parameter->shown = show;
                ++count;
            }
        }
    }
    return count;
}

std::int32_t PlainJoin(TGruppaParametrov* group, TGruppaParametrov* target, TAnsiString mask,
                       bool first, bool underStar) {
    std::int32_t count = 0;
    if (first) {
        target->shown = 1;
    }
    if (IsStar(mask)) {
        if (underStar) {
            count += LinkGroupParameters(target, group);
        }
        mask = "*.*";
        underStar = true;
    }
    TAnsiString element;
    TAnsiString rest;
    const bool divided = SplitListItem(mask, '.', element, rest);
    const bool any = IsStar(element);
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        TGruppaParametrov* sub = group->subgroups.data[i];
        if (sub == nullptr || !(any || sub->name == element)) {
            continue;
        }
        if (any || divided) {
            count += PlainJoin(sub, target, rest, false, underStar);
        } else {
            count += LinkGroupParameters(target, sub);
        }
    }
    return count;
}

// ---- random trees ----

const char* const kNames[] = {"a", "b", "c", "x", "a b", "*"};

// A tree of up to four levels with random names, shown flags and flag parameters; the same seed
// gives the same tree.
std::unique_ptr<TGruppaParametrov> RandomTree(std::mt19937 random) {
    auto root = std::make_unique<TGruppaParametrov>("", nullptr);
    std::vector<std::pair<TGruppaParametrov*, int>> open{{root.get(), 0}};
    while (!open.empty()) {
        auto [group, level] = open.back();
        open.pop_back();
        for (unsigned p = random() % 3; p > 0; --p) {
            TParametrIniFayla* parameter = new TpifBool(kNames[random() % 4], 0);
            parameter->shown = static_cast<std::uint8_t>(random() % 2);
            std::int32_t index = -1;
            group->parameters.add(parameter, index);
        }
        if (level == 4) {
            continue;
        }
        for (unsigned s = random() % 4; s > 0; --s) {
            auto* sub = new TGruppaParametrov(kNames[random() % 6], group);
            sub->shown = static_cast<std::uint8_t>(random() % 3 != 0);
            std::int32_t index = -1;
            group->subgroups.add(sub, index);
            open.emplace_back(sub, level + 1);
        }
    }
    return root;
}

std::string RandomMask(std::mt19937& random) {
    if (random() % 6 == 0) {
        return "*";
    }
    const char* const elements[] = {"a", "b", "*", "x", " a ", "", "a b", "c"};
    std::string mask;
    for (unsigned n = 1 + random() % 4; n > 0; --n) {
        mask += elements[random() % 8];
        if (n > 1) {
            mask += random() % 5 == 0 ? " . " : ".";
        }
    }
    return mask;
}

// Where a group stands: the slot numbers from the root down.
std::string Place(const TGruppaParametrov* group) {
    std::string place;
    for (; group->parent != nullptr; group = group->parent) {
        const auto& slots = group->parent->subgroups;
        for (std::uint32_t i = 0; i < slots.count; ++i) {
            if (slots.data[i] == group) {
                place = "/" + std::to_string(i) + place;
            }
        }
    }
    return place;
}

// Every flag, line number and parameter of the tree, links named by the place of their target.
void Describe(const TGruppaParametrov* group, std::string& out) {
    out += "(" + Bytes(group->name) + " s" + std::to_string(group->shown) + " l" +
           std::to_string(group->lineNumber) + " [";
    for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
        const TParametrIniFayla* parameter = group->parameters.data[i];
        out += Bytes(parameter->name) + ":" + std::to_string(parameter->shown);
        if (parameter->kind == kKindLink) {
            // Which parameter it is, LinkTargets tells.
            out += "->" + Bytes(static_cast<const TpifLink*>(parameter)->target->name);
        }
        out += " ";
    }
    out += "]";
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        Describe(group->subgroups.data[i], out);
    }
    out += ")";
}

// The targets of the links of group, by the place of the group that holds each target and the
// slot of the target in it.
std::vector<std::string> LinkTargets(const TGruppaParametrov* root,
                                     const TGruppaParametrov* group) {
    std::vector<std::string> targets;
    for (std::uint32_t i = 0; i < group->parameters.count; ++i) {
        const TParametrIniFayla* parameter = group->parameters.data[i];
        if (parameter->kind != kKindLink) {
            continue;
        }
        const TParametrIniFayla* target = static_cast<const TpifLink*>(parameter)->target;
        std::vector<const TGruppaParametrov*> open{root};
        while (!open.empty()) {
            const TGruppaParametrov* g = open.back();
            open.pop_back();
            for (std::uint32_t k = 0; k < g->parameters.count; ++k) {
                if (g->parameters.data[k] == target) {
                    targets.push_back(Place(g) + "#" + std::to_string(k));
                }
            }
            for (std::uint32_t k = 0; k < g->subgroups.count; ++k) {
                open.push_back(g->subgroups.data[k]);
            }
        }
    }
    return targets;
}

TEST(TreeWalks, MasksSetWhatThePlainWalkSets) {
    testing_shared::ReportRecorder recorder;
    std::mt19937 random(41);
    for (int round = 0; round < 400; ++round) {
        const std::mt19937 shape(random());
        auto expected = RandomTree(shape);
        auto tree = RandomTree(shape);
        const std::string mask = RandomMask(random);
        const auto show = static_cast<std::uint8_t>(random() % 2);
        SCOPED_TRACE("round " + std::to_string(round) + ", mask «" + mask + "»");
        const std::int32_t expectedCount =
            PlainShowByMask(expected.get(), mask.c_str(), 9, show, false);
        EXPECT_EQ(SetShownByMask(tree.get(), mask.c_str(), 9, show), expectedCount);
        std::string a;
        std::string b;
        Describe(expected.get(), a);
        Describe(tree.get(), b);
        ASSERT_EQ(b, a);
    }
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

TEST(TreeWalks, JoinsLinkWhatThePlainWalkLinksInTheSameOrder) {
    testing_shared::ReportRecorder recorder;
    std::mt19937 random(43);
    for (int round = 0; round < 400; ++round) {
        const std::mt19937 shape(random());
        auto expected = RandomTree(shape);
        auto tree = RandomTree(shape);
        const std::string mask = RandomMask(random);
        // The target is a group made for the join, or (every third round) one of the tree, so
        // that the walk may meet the target itself.
        const bool own = round % 3 == 0 && expected->subgroups.count > 0;
        TGruppaParametrov* expectedTarget =
            own ? expected->subgroups.data[0] : FindOrCreateGroup(expected.get(), "T", 0, 1);
        TGruppaParametrov* target =
            own ? tree->subgroups.data[0] : FindOrCreateGroup(tree.get(), "T", 0, 1);
        SCOPED_TRACE("round " + std::to_string(round) + ", mask «" + mask + "»");
        const std::int32_t expectedCount =
            PlainJoin(expected.get(), expectedTarget, mask.c_str(), true, false);
        EXPECT_EQ(JoinByMask(tree.get(), target, mask.c_str()), expectedCount);
        std::string a;
        std::string b;
        Describe(expected.get(), a);
        Describe(tree.get(), b);
        ASSERT_EQ(b, a);
        ASSERT_EQ(LinkTargets(tree.get(), target), LinkTargets(expected.get(), expectedTarget));
    }
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

// ---- depth ----

std::string DeepPath(std::uint32_t depth) {
    std::string path = "a";
    for (std::uint32_t i = 1; i < depth; ++i) {
        path += ".a";
    }
    return path;
}

TEST(TreeWalks, MasksAndJoinsWalkAHundredThousandLevelsOnASmallStack) {
    testing_shared::ReportRecorder recorder;
    constexpr std::uint32_t kDepth = 100000;
    testing_shared::RunOnSmallStack([&] {
        auto root = std::make_unique<TGruppaParametrov>("", nullptr);
        const std::string path = DeepPath(kDepth);
        TGruppaParametrov* deepest = FindOrCreateGroup(root.get(), path.c_str(), 1, 0);
        ASSERT_NE(deepest, nullptr);
        TParametrIniFayla* key = new TpifBool("Key", 0);
        std::int32_t index = -1;
        ASSERT_TRUE(deepest->parameters.add(key, index));

        // A mask as deep as the tree reaches the parameter at its bottom.
        EXPECT_EQ(SetShownByMask(root.get(), (path + ".Key").c_str(), 2, 1), 1);
        EXPECT_EQ(key->shown, 1);
        // "*" shows every group of the subtree.
        EXPECT_EQ(SetShownByMask(root.get(), "*", 3, 1), static_cast<std::int32_t>(kDepth));
        EXPECT_EQ(deepest->shown, 1);
        EXPECT_EQ(deepest->lineNumber, 3);
        // A join of the whole tree links the one parameter and hides its group.
        TGruppaParametrov* all = FindOrCreateGroup(root.get(), "All", 4, 1);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(JoinByMask(root.get(), all, "*"), static_cast<std::int32_t>(kDepth) + 1);
        ASSERT_EQ(all->parameters.count, 1u);
        EXPECT_EQ(static_cast<TpifLink*>(all->parameters.data[0])->target, key);
        EXPECT_EQ(deepest->shown, 0);
    });
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

// The written file grows with the square of the depth (each section line holds the whole path),
// so this tree is a few thousand levels deep: enough for a walk that calls itself per level to
// overflow the small stack of the test.
TEST(TreeWalks, ADeepTreeIsSavedWithItsWholePathOnEveryLevel) {
    testing_shared::ReportRecorder recorder;
    testing_shared::ScratchFolder folder("orvanta_walks_");
    constexpr std::uint32_t kDepth = 4000;
    const std::string file = folder / "Parameters.ini";
    testing_shared::RunOnSmallStack(
        [&] {
            auto root = std::make_unique<TGruppaParametrov>("", nullptr);
            TGruppaParametrov* deepest =
                FindOrCreateGroup(root.get(), DeepPath(kDepth).c_str(), 1, 0);
            ASSERT_NE(deepest, nullptr);
            TParametrIniFayla* key = new TpifBool("Key", 1);
            std::int32_t index = -1;
            ASSERT_TRUE(deepest->parameters.add(key, index));
            // A second branch below the first level: the path is cut back on the way up.
            ASSERT_NE(FindOrCreateGroup(root.get(), "a.b", 1, 0), nullptr);
            EXPECT_TRUE(SaveSettingsFile(root.get(), file.c_str()));
        },
        128 * 1024);
    std::string expected;
    std::string path;
    for (std::uint32_t level = 1; level <= kDepth; ++level) {
        path += level == 1 ? "a" : ".a";
        expected += "[" + path + "]\r\n";
        if (level == kDepth) {
            expected += "Key=1\r\n";
        }
        expected += "\r\n";
    }
    expected += "[a.b]\r\n\r\n";
    const std::string written = ReadFile(file);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

}  // namespace
