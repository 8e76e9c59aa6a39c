#pragma once
// Memory for what a load keeps: the parameters, groups, list entries and texts of a tree are
// placed one after another in a few large chunks instead of a heap block each. A block freed in
// an arena is not reused; the chunks go back when the arena's owner has let go and the last of
// its blocks has been freed, so a text or an object that outlives its tree keeps its memory.
//
// An arena is made current on a thread by a TArenaScope; the objects that derive from
// TArenaObject and the texts moved there (TAnsiString::MoveToArena) are then placed in it.
// Without a current arena they come from the heap as usual. Arenas are for one thread: the one
// that loads and owns the tree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/TreeBlocks.h"
#include "platform/Memory.h"

class TArena {
  public:
    // expectedBytes: about what the arena will hold; the first chunk is sized from it, later
    // chunks grow. Null when not even the first chunk can be had. The arena lives in its own
    // first chunk.
    static TArena* Create(std::uint64_t expectedBytes) noexcept;

    // A block of at least `bytes` bytes, aligned for any object the tree holds; null when no
    // chunk can be had.
    void* Allocate(std::size_t bytes) noexcept;

    // The owner lets go: the arena goes when its last block is freed, or now if none is held.
    void Release() noexcept;

    // The arena whose chunks hold block, or null for a block of the heap.
    static TArena* Holding(const void* block) noexcept;
    // Frees a block of this arena; bytes is its size when known, else 0.
    void Free(void* block, std::size_t bytes) noexcept;

    // Bytes handed out, blocks not yet freed and chunks taken, for tests and measurements.
    std::uint64_t BytesHandedOut() const { return handedOut; }
    std::uint64_t LiveBlocks() const { return liveBlocks; }
    std::uint32_t ChunkCount() const { return chunkCount; }

    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;

    // The header of a chunk (defined with the arena's code).
    struct Chunk;

  private:
    TArena() = default;
    ~TArena() = default;
    bool AddChunk(std::size_t atLeast) noexcept;
    void DestroyIfUnused() noexcept;

    Chunk* newest = nullptr;  // the arena's chunks, newest first
    char* next = nullptr;     // free space of the newest chunk: [next, limit)
    char* limit = nullptr;
    std::size_t nextChunkBytes = 0;
    std::uint64_t liveBlocks = 0;
    std::uint64_t handedOut = 0;
    std::uint32_t chunkCount = 0;
    bool released = false;
    // Pages ahead of `next` are faulted in on another thread while a large arena fills; it ends
    // when the owner lets go.
    std::unique_ptr<platform::PageFaulter> faulter;
};

// The current arena of this thread, or null.
TArena* CurrentArena() noexcept;

// Makes an arena current on this thread for its lifetime (null: none), then restores the
// previous one.
class TArenaScope {
  public:
    explicit TArenaScope(TArena* arena) noexcept;
    ~TArenaScope();
    TArenaScope(const TArenaScope&) = delete;
    TArenaScope& operator=(const TArenaScope&) = delete;

  private:
    TArena* previous;
};

// Objects of the classes that derive from this are placed in the current arena.
class TArenaObject {
  public:
    static void* operator new(std::size_t bytes) {
        void* block = AllocateTreeBlock(bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
        return AllocateTreeBlock(bytes);
    }
    static void operator delete(void* block, std::size_t bytes) noexcept {
        FreeTreeBlock(block, bytes);
    }
    static void operator delete(void* block, const std::nothrow_t&) noexcept {
        FreeTreeBlock(block, 0);
    }
};
