// The arena of a loaded tree: objects and kept texts go there only while it is current, a block
// finds its arena when freed, and the arena's memory stays until its owner has let go and its
// last block is gone, so that nothing taken from it can dangle.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Arena.h"
#include "foundation/Tansistring.h"

namespace {

struct Node : TArenaObject {
    explicit Node(int v) : value(v) {}
    int value;
    double padding[3] = {};
};

TEST(ArenaTest, ObjectsGoToTheCurrentArenaOnlyAndFindItWhenFreed) {
    TArena* arena = TArena::Create(0);
    ASSERT_NE(arena, nullptr);
    Node* before = new Node(1);
    std::vector<Node*> inside;
    {
        const TArenaScope scope(arena);
        EXPECT_EQ(CurrentArena(), arena);
        for (int i = 0; i < 1000; ++i) {
            inside.push_back(new Node(i));
        }
    }
    EXPECT_EQ(CurrentArena(), nullptr);
    Node* after = new Node(2);

    EXPECT_EQ(TArena::Holding(before), nullptr);
    EXPECT_EQ(TArena::Holding(after), nullptr);
    std::size_t adjacent = 0;  // objects right behind the one before, with no header between
    for (std::size_t i = 0; i < inside.size(); ++i) {
        ASSERT_EQ(TArena::Holding(inside[i]), arena) << i;
        EXPECT_EQ(inside[i]->value, static_cast<int>(i));
        if (i > 0 && reinterpret_cast<char*>(inside[i]) - reinterpret_cast<char*>(inside[i - 1]) ==
                         static_cast<std::ptrdiff_t>(sizeof(Node))) {
            ++adjacent;
        }
    }
    // 1000 small objects outgrow the smallest first chunk: later chunks were added.
    EXPECT_GT(arena->ChunkCount(), 1u);
    EXPECT_EQ(adjacent, inside.size() - arena->ChunkCount());
    EXPECT_EQ(arena->LiveBlocks(), inside.size());

    arena->Release();
    // Still held blocks keep the arena alive.
    for (std::size_t i = 0; i + 1 < inside.size(); ++i) {
        delete inside[i];
    }
    EXPECT_EQ(TArena::Holding(inside.back()), arena);
    EXPECT_EQ(arena->LiveBlocks(), 1u);
    EXPECT_EQ(inside.back()->value, 999);
    Node* last = inside.back();
    delete last;  // the last block: the arena and its chunks go
    EXPECT_EQ(TArena::Holding(last), nullptr);
    delete before;
    delete after;
}

TEST(ArenaTest, ABlockLargerThanAChunkGetsAChunkOfItsOwn) {
    TArena* arena = TArena::Create(0);
    ASSERT_NE(arena, nullptr);
    const std::size_t big = std::size_t{1} << 20;
    void* block = arena->Allocate(big);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, big);
    EXPECT_EQ(TArena::Holding(static_cast<char*>(block) + big - 1), arena);
    arena->Release();
    arena->Free(block, big);
}

TEST(ArenaTest, MovedTextsKeepTheirBytesAndCapacityAndOutliveTheRelease) {
    TArena* arena = TArena::Create(0);
    ASSERT_NE(arena, nullptr);
    TAnsiString kept("Parameter name");
    TAnsiString shared = kept;  // another handle keeps the heap buffer
    TAnsiString empty;
    const std::uint32_t capacity = kept.Buffer()->capacity;
    {
        const TArenaScope scope(arena);
        kept.MoveToArena();
        empty.MoveToArena();
        const SAnsiString* moved = kept.Buffer();
        kept.MoveToArena();  // already there: nothing changes
        EXPECT_EQ(kept.Buffer(), moved);
    }
    EXPECT_EQ(TArena::Holding(kept.Buffer()), arena);
    EXPECT_EQ(TArena::Holding(shared.Buffer()), nullptr);
    EXPECT_EQ(kept.Buffer()->capacity, capacity);
    EXPECT_EQ(kept.Buffer()->refCount, 1u);
    EXPECT_EQ(shared.Buffer()->refCount, 1u);
    EXPECT_EQ(std::string(kept.Data()), "Parameter name");
    EXPECT_EQ(kept, shared);
    EXPECT_EQ(empty.Buffer(), nullptr);

    // Without a current arena a text stays where it is.
    TAnsiString outside("elsewhere");
    outside.MoveToArena();
    EXPECT_EQ(TArena::Holding(outside.Buffer()), nullptr);

    arena->Release();
    // The text is still whole and can change: a change that needs more room moves it to the
    // heap and frees its block in the arena, which then goes.
    TAnsiString copy = kept;
    EXPECT_EQ(std::string(copy.Data()), "Parameter name");
    kept = kept + TAnsiString(" that grew longer than its capacity");
    EXPECT_EQ(std::string(kept.Data()), "Parameter name that grew longer than its capacity");
    EXPECT_EQ(TArena::Holding(copy.Buffer()), arena);
    copy = TAnsiString();
    EXPECT_EQ(TArena::Holding(kept.Buffer()), nullptr);
}

// A text made in the arena at once is the text that a move would leave there: the same bytes,
// capacity and place, for lengths on both sides of a capacity step; without an arena it is a
// plain text, and no bytes make no buffer.
TEST(ArenaTest, TextsMadeInTheArenaMatchTextsMovedThere) {
    const std::string lengths[] = {"",
                                   "a",
                                   std::string(14, 'x'),
                                   std::string(15, 'y'),
                                   std::string(16, 'z'),
                                   std::string(47, 'w')};
    TArena* arena = TArena::Create(0);
    ASSERT_NE(arena, nullptr);
    for (const bool withArena : {true, false}) {
        for (const std::string& bytes : lengths) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, arena " +
                         (withArena ? "current" : "absent"));
            std::optional<TArenaScope> scope;
            if (withArena) {
                scope.emplace(arena);
            }
            const auto n = static_cast<std::uint32_t>(bytes.size());
            TAnsiString moved(bytes.data(), n);
            moved.MoveToArena();
            const TAnsiString made = TAnsiString::InArena(bytes.data(), n);
            if (bytes.empty()) {
                EXPECT_EQ(made.Buffer(), nullptr);
                continue;
            }
            ASSERT_NE(made.Buffer(), nullptr);
            EXPECT_EQ(std::string(made.Data(), made.Length()), bytes);
            EXPECT_EQ(made.Buffer()->capacity, moved.Buffer()->capacity);
            EXPECT_EQ(made.Buffer()->count, moved.Buffer()->count);
            EXPECT_EQ(made.Buffer()->refCount, 1u);
            EXPECT_EQ(made.Buffer()->inArena, withArena);
            EXPECT_EQ(TArena::Holding(made.Buffer()), withArena ? arena : nullptr);
        }
    }
    arena->Release();
}

// Arrays with tree storage keep their elements beside the tree's objects: in the current arena,
// else on the heap, and their storage keeps the arena alive like any of its blocks.
TEST(ArenaTest, TreeStorageOfArraysComesFromTheCurrentArena) {
    TArena* arena = TArena::Create(0);
    ASSERT_NE(arena, nullptr);
    TOdnomernoeMnogestvoElementov<int*> outside(16);
    outside.treeStorage = true;
    auto inside = std::make_unique<TOdnomernoeMnogestvoElementov<int*>>(16);
    inside->treeStorage = true;
    TOdnomernoeMnogestvoElementov<int*> plain(16);
    {
        const TArenaScope scope(arena);
        ASSERT_TRUE(inside->Resize(3, false, true, false));
        ASSERT_TRUE(plain.Resize(3, false, true, false));
    }
    ASSERT_TRUE(outside.Resize(3, false, true, false));
    EXPECT_EQ(TArena::Holding(inside->data), arena);
    EXPECT_EQ(TArena::Holding(plain.data), nullptr);
    EXPECT_EQ(TArena::Holding(outside.data), nullptr);
    EXPECT_EQ(inside->capacity, 16u);

    // Growing beyond the capacity after the load takes heap storage and keeps the elements.
    int marker = 0;
    inside->data[2] = &marker;
    arena->Release();
    EXPECT_EQ(arena->LiveBlocks(), 1u);
    ASSERT_TRUE(inside->Resize(17, false, true, false));
    EXPECT_EQ(inside->capacity, 32u);
    EXPECT_EQ(inside->data[2], &marker);
    EXPECT_EQ(inside->data[16], nullptr);
    EXPECT_EQ(TArena::Holding(inside->data), nullptr);  // its last block went, and the arena
    inside.reset();
}

// An arena expecting megabytes faults its pages in ahead on a second thread, through its first
// chunk and the larger one after it: every block still holds exactly what the owner wrote, the
// thread changes no byte, and letting go stops it while it may still be at work.
TEST(ArenaTest, ALargeArenaFilledAcrossChunksKeepsEveryByteWhilePagesAreFaultedIn) {
    const std::size_t first = std::size_t{4} << 20;
    const std::size_t blockBytes = 16 * 1024;
    const std::size_t blocks = 3 * first / blockBytes;  // runs well into a second chunk
    TArena* arena = TArena::Create(first);
    ASSERT_NE(arena, nullptr);
    std::vector<unsigned char*> taken;
    for (std::size_t i = 0; i < blocks; ++i) {
        auto* block = static_cast<unsigned char*>(arena->Allocate(blockBytes));
        ASSERT_NE(block, nullptr) << i;
        // A pattern of the block's number and the offset, so that a moved, cleared or shared page
        // shows.
        for (std::size_t at = 0; at < blockBytes; at += 512) {
            block[at] = static_cast<unsigned char>(i * 7 + at / 512);
        }
        taken.push_back(block);
    }
    EXPECT_GT(arena->ChunkCount(), 1u);
    for (std::size_t i = 0; i < blocks; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(TArena::Holding(taken[i]), arena);
        for (std::size_t at = 0; at < blockBytes; at += 512) {
            ASSERT_EQ(taken[i][at], static_cast<unsigned char>(i * 7 + at / 512)) << at;
        }
    }
    arena->Release();
    for (unsigned char* block : taken) {
        arena->Free(block, blockBytes);
    }
}

}  // namespace
