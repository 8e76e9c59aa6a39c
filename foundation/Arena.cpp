#include "foundation/Arena.h"

#include <algorithm>

#include "platform/Memory.h"

// AddressSanitizer is told which bytes of a chunk are not handed out, so that a touch of them is
// caught.
#ifdef ORVANTA_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(at, bytes) ASAN_POISON_MEMORY_REGION((at), (bytes))
#define ARENA_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION((at), (bytes))
#else
#define ARENA_POISON(at, bytes) ((void)(at), (void)(bytes))
#define ARENA_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

// Every chunk starts with this header; the first chunk of an arena holds the arena right behind
// it. Chunks of all arenas form one list, so that a freed block finds its arena.
struct TArena::Chunk {
    Chunk* nextOfArena;
    Chunk* nextOfAll;
    TArena* arena;
    char* end;
};

namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kSmallestChunk = std::size_t{16} << 10;
constexpr std::size_t kLargestChunk = std::size_t{64} << 20;
// Arenas whose first chunk is at least this large have their pages faulted in ahead.
constexpr std::size_t kFaultedFrom = std::size_t{2} << 20;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// The first block starts right behind the arena object, so a size that is no multiple of the
// alignment would misalign every block of that chunk.
static_assert(sizeof(TArena) % kAlignment == 0);

thread_local TArena* current = nullptr;

// The chunks of every live arena. The arenas of a process are few and their chunks large, so the
// list stays short. Arenas belong to one thread, the loading one.
TArena::Chunk* allChunks = nullptr;

}  // namespace

TArena* TArena::Create(std::uint64_t expectedBytes) noexcept {
    // An estimate of 1000 bytes gives a chunk of 16384, and the next chunk is then planned at
    // 32768.
    const std::size_t bytes = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(expectedBytes, kSmallestChunk, kLargestChunk));
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) {
        return nullptr;
    }
    auto* chunk = static_cast<Chunk*>(block);
    auto* arena = new (static_cast<char*>(block) + sizeof(Chunk)) TArena();
    *chunk = Chunk{nullptr, allChunks, arena, static_cast<char*>(block) + bytes};
    allChunks = chunk;
    arena->newest = chunk;
    arena->chunkCount = 1;
    arena->next = reinterpret_cast<char*>(arena + 1);
    arena->limit = chunk->end;
    arena->nextChunkBytes = std::min(bytes * 2, kLargestChunk);
    platform::AdviseHugePages(arena->next, static_cast<std::uint64_t>(arena->limit - arena->next));
    // Under AddressSanitizer free space stays poisoned until Allocate opens it, so a stray access
    // there is reported.
    ARENA_POISON(arena->next, arena->limit - arena->next);
    if (bytes >= kFaultedFrom) {
        arena->faulter = platform::PageFaulter::Start();
        if (arena->faulter) {
            arena->faulter->Region(arena->next, arena->limit);
        }
    }
    return arena;
}

bool TArena::AddChunk(std::size_t atLeast) noexcept {
    // A request above the planned size gets a chunk that just fits it and the header. The rest of
    // the previous chunk stays unused, since next and limit move to the new one.
    const std::size_t bytes = std::max(nextChunkBytes, atLeast + sizeof(Chunk));
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) {
        return false;
    }
    auto* chunk = static_cast<Chunk*>(block);
    *chunk = Chunk{newest, allChunks, this, static_cast<char*>(block) + bytes};
    allChunks = chunk;
    newest = chunk;
    ++chunkCount;
    next = reinterpret_cast<char*>(chunk + 1);
    limit = chunk->end;
    nextChunkBytes = std::min(nextChunkBytes * 2, kLargestChunk);
    platform::AdviseHugePages(next, static_cast<std::uint64_t>(limit - next));
    ARENA_POISON(next, limit - next);
    if (faulter) {
        faulter->Region(next, limit);
    }
    return true;
}

void* TArena::Allocate(std::size_t bytes) noexcept {
    // A request for 0 bytes still takes 8, so that each block has its own address; 13 bytes take
    // 16.
    const std::size_t n = RoundUp(bytes == 0 ? 1 : bytes, kAlignment);
    if (static_cast<std::size_t>(limit - next) < n && !AddChunk(n)) {
        return nullptr;
    }
    char* block = next;
    next += n;
    if (faulter) {
        faulter->Front(next);
    }
    ++liveBlocks;
    handedOut += n;
    ARENA_UNPOISON(block, n);
    return block;
}

void TArena::Free(void* block, std::size_t bytes) noexcept {
    // With an unknown size (0) nothing can be poisoned, but the block still counts as freed.
    if (bytes > 0) {
        ARENA_POISON(block, RoundUp(bytes, kAlignment));
    }
    --liveBlocks;
    // This may destroy the arena, so no member may be touched after it.
    DestroyIfUnused();
}

void TArena::Release() noexcept {
    // Ends the faulting before any chunk can be freed; blocks allocated later do without it.
    faulter.reset();
    released = true;
    DestroyIfUnused();
}

TArena* TArena::Holding(const void* block) noexcept {
    const char* at = static_cast<const char*>(block);
    for (const Chunk* chunk = allChunks; chunk != nullptr; chunk = chunk->nextOfAll) {
        if (at >= reinterpret_cast<const char*>(chunk) && at < chunk->end) {
            return chunk->arena;
        }
    }
    return nullptr;
}

void TArena::DestroyIfUnused() noexcept {
    if (!released || liveBlocks > 0) {
        return;
    }
    // Otherwise CurrentArena would go on returning a pointer into freed memory.
    if (current == this) {
        current = nullptr;
    }
    // link is the address of the pointer that leads to a chunk, so unlinking the head of the list
    // needs no special case.
    Chunk** link = &allChunks;
    while (*link != nullptr) {
        if ((*link)->arena == this) {
            *link = (*link)->nextOfAll;
        } else {
            link = &(*link)->nextOfAll;
        }
    }
    // The first chunk holds the arena itself, so it goes last.
    Chunk* chunk = newest;
    // From here on the members are gone; the loop lives on the copied chunk pointer and the chunk
    // headers.
    this->~TArena();
    while (chunk != nullptr) {
        Chunk* older = chunk->nextOfArena;
        ARENA_UNPOISON(chunk, chunk->end - reinterpret_cast<char*>(chunk));
        ::operator delete(static_cast<void*>(chunk));
        chunk = older;
    }
}

TArena* CurrentArena() noexcept {
    return current;
}

TArenaScope::TArenaScope(TArena* arena) noexcept : previous(current) {
    current = arena;
}

TArenaScope::~TArenaScope() {
    current = previous;
}

void* AllocateTreeBlock(std::size_t bytes) noexcept {
    if (current != nullptr) {
        return current->Allocate(bytes);
    }
    return ::operator new(bytes, std::nothrow);
}

void FreeTreeBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (TArena* arena = TArena::Holding(block)) {
        arena->Free(block, bytes);
        return;
    }
    ::operator delete(block);
}
