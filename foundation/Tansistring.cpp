#include "foundation/Tansistring.h"

#include <algorithm>

#include "foundation/Arena.h"
#include "platform/Locale.h"
#include "platform/Memory.h"

namespace foundation_detail {

std::uint64_t PhysicalMemoryBytes() {
    static const std::uint64_t bytes = platform::TotalPhysicalMemory();
    return bytes;
}

}  // namespace foundation_detail

namespace {

constexpr std::uint32_t kTextStep = 16;

// A buffer for count bytes (the NUL included) with its bytes in the same block: capacity is count
// rounded up to the step, as the array would make it. Null when the array's size limits refuse
// count; count 0 is not asked for.
SAnsiString* NewBuffer(std::uint32_t count) {
    // Rounding in 64 bits keeps a count near the 32-bit limit from wrapping to a small capacity. A
    // count of 16 gives 16, and 17 gives 32.
    const std::uint64_t capacity =
        (static_cast<std::uint64_t>(count) + kTextStep - 1) / kTextStep * kTextStep;
    if (count > foundation_detail::PhysicalMemoryBytes() || capacity > UINT32_MAX) {
        return nullptr;
    }
    void* block = ::operator new(sizeof(SAnsiString) + capacity);
    auto* buffer = new (block) SAnsiString;
    buffer->data = reinterpret_cast<char*>(buffer + 1);
    buffer->external = true;  // the bytes die with the block, not through the array
    buffer->capacity = static_cast<std::uint32_t>(capacity);
    buffer->count = count;
    return buffer;
}

void FreeBuffer(SAnsiString* buffer) {
    if (buffer->inArena) {
        // The size is read before the destructor ends the object's life, and must equal what
        // MoveToArena asked the arena for.
        const std::size_t bytes = sizeof(SAnsiString) + buffer->capacity;
        buffer->~SAnsiString();
        FreeTreeBlock(buffer, bytes);
        return;
    }
    buffer->~SAnsiString();
    ::operator delete(static_cast<void*>(buffer));
}

// Whether the array would give a buffer of this capacity new storage for newCount elements
// (Resize with keepCapacity false): when they do not fit, or when the array shrinks below half
// of its capacity.
bool NeedsNewStorage(const SAnsiString* buffer, std::uint32_t newCount) {
    // With capacity 64 and count 60, a newCount of 31 moves to smaller storage, while 32 stays in
    // place.
    return buffer->capacity < newCount ||
           (newCount < buffer->count && newCount < buffer->capacity / 2);
}

}  // namespace

TAnsiString::TAnsiString(const char* s) {
    AssignBytes(s);
}

TAnsiString::TAnsiString(const char* bytes, std::uint32_t n) {
    // The NUL needs one byte more, so n of UINT32_MAX is turned away before n + 1 wraps to 0.
    if (n == 0 || static_cast<std::uint64_t>(n) + 1 > UINT32_MAX) {
        return;
    }
    buffer = NewBuffer(n + 1);
    if (buffer != nullptr) {
        std::memcpy(buffer->data, bytes, n);
        buffer->data[n] = '\0';
    }
}

TAnsiString::TAnsiString(const TAnsiString& other) : buffer(other.buffer) {
    if (buffer != nullptr) {
        ++buffer->refCount;
    }
}

TAnsiString& TAnsiString::operator=(const TAnsiString& other) {
    // With a single owner, Release would free the very buffer about to be taken. Two different
    // handles on one buffer need no such check: their count is at least 2, so Release leaves it
    // alive.
    if (this != &other) {
        Release();
        buffer = other.buffer;
        if (buffer != nullptr) {
            ++buffer->refCount;
        }
    }
    return *this;
}

TAnsiString& TAnsiString::operator=(TAnsiString&& other) noexcept {
    if (this != &other) {
        Release();
        buffer = other.buffer;
        other.buffer = nullptr;
    }
    return *this;
}

TAnsiString& TAnsiString::operator=(const char* s) {
    // Even a buffer kept in place would be a problem, since AssignBytes would then copy between
    // overlapping bytes, as when a text is assigned its own Data() + 2.
    if (buffer != nullptr && s != nullptr && s >= buffer->data &&
        s < buffer->data + buffer->capacity) {
        // The source lies in our own buffer, which the resize below may free.
        TAnsiString copy(s);
        return *this = std::move(copy);
    }
    AssignBytes(s);
    return *this;
}

void TAnsiString::ReleaseLast() {
    if (buffer->refCount > 0) {
        --buffer->refCount;
    }
    if (buffer->refCount == 0) {
        FreeBuffer(buffer);
    }
    buffer = nullptr;
}

void TAnsiString::AssignBytes(const char* s) {
    if (!MakeUnique()) {
        return;
    }
    // n includes the NUL, so "abc" gives 4. An empty string gives 1, which becomes 0 and ends like
    // null, with no buffer.
    std::uint32_t n = s == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(s)) + 1;
    if (n == 1) {
        n = 0;
    }
    if (n == 0) {
        Release();
        return;
    }
    if (buffer == nullptr || NeedsNewStorage(buffer, n)) {
        SAnsiString* fresh = NewBuffer(n);
        if (fresh == nullptr) {
            // The text keeps its buffer, emptied, as the refused resize left it.
            if (buffer != nullptr && buffer->count > 0) {
                buffer->data[0] = '\0';
            }
            return;
        }
        Release();
        buffer = fresh;
    } else {
        buffer->count = n;
    }
    std::memcpy(buffer->data, s, n);
}

bool TAnsiString::Reuse(const char* bytes, std::uint32_t n) {
    // The capacity test repeats NewBuffer's rounding for n + 1 bytes: 15 bytes need 16, and 16
    // bytes need 32. Zero is refused because an empty text made from bytes owns no buffer.
    if (buffer == nullptr || buffer->refCount != 1 || n == 0 ||
        buffer->capacity != (static_cast<std::uint64_t>(n) + kTextStep) / kTextStep * kTextStep) {
        return false;
    }
    std::memcpy(buffer->data, bytes, n);
    buffer->data[n] = '\0';
    buffer->count = n + 1;
    return true;
}

void TAnsiString::MoveToArena() {
    TArena* arena = CurrentArena();
    if (arena == nullptr || buffer == nullptr || buffer->inArena || buffer->refCount == 0) {
        return;
    }
    void* block = arena->Allocate(sizeof(SAnsiString) + buffer->capacity);
    if (block == nullptr) {
        return;
    }
    auto* moved = new (block) SAnsiString;
    moved->data = reinterpret_cast<char*>(moved + 1);
    moved->external = true;
    moved->inArena = true;
    moved->capacity = buffer->capacity;
    moved->count = buffer->count;
    std::memcpy(moved->data, buffer->data, buffer->count);
    // Must follow the copy, since it may free the old bytes. If other texts share the old buffer,
    // they keep it and only this one moves.
    Release();
    buffer = moved;
}

TAnsiString TAnsiString::InArena(const char* bytes, std::uint32_t n) {
    TArena* arena = CurrentArena();
    const std::uint64_t count = static_cast<std::uint64_t>(n) + 1;
    const std::uint64_t capacity = (count + kTextStep - 1) / kTextStep * kTextStep;
    if (arena == nullptr || n == 0 || count > foundation_detail::PhysicalMemoryBytes() ||
        capacity > UINT32_MAX) {
        // Whatever a new text makes of these, the move makes of it.
        TAnsiString text(bytes, n);
        text.MoveToArena();
        return text;
    }
    void* block = arena->Allocate(sizeof(SAnsiString) + capacity);
    if (block == nullptr) {
        return TAnsiString(bytes, n);  // no room: where MoveToArena leaves it
    }
    auto* own = new (block) SAnsiString;
    own->data = reinterpret_cast<char*>(own + 1);
    own->external = true;
    own->inArena = true;
    own->capacity = static_cast<std::uint32_t>(capacity);
    own->count = n + 1;
    std::memcpy(own->data, bytes, n);
    own->data[n] = '\0';
    return Adopt(own);
}

// An empty text counts as unique, so callers must still test buffer for null after a true result.
bool TAnsiString::MakeUnique() {
    if (buffer == nullptr || buffer->refCount == 1) {
        return true;
    }
    if (buffer->refCount == 0) {
        return false;
    }
    // The copy's capacity is its count rounded up to the step, as an array assigned anew has.
    SAnsiString* copy = NewBuffer(buffer->count);
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy->data, buffer->data, buffer->count);
    // The count was at least 2 here, so it cannot reach 0 and nothing has to be freed.
    --buffer->refCount;
    buffer = copy;
    return true;
}

char* TAnsiString::CStr() {
    if (buffer == nullptr || !MakeUnique()) {
        return buffer ? buffer->data : nullptr;
    }
    if (buffer->count > 0) {
        // Puts the NUL back in case a caller wrote over the last byte through an earlier pointer.
        buffer->data[buffer->count - 1] = '\0';
    }
    return buffer->data;
}

TAnsiString& TAnsiString::SetLength(std::int32_t n) {
    if (n <= 0) {
        Release();
        return *this;
    }
    if (!MakeUnique()) {
        return *this;
    }
    const auto newCount = static_cast<std::uint32_t>(n) + 1;
    if (buffer == nullptr || NeedsNewStorage(buffer, newCount)) {
        SAnsiString* fresh = NewBuffer(newCount);
        if (fresh == nullptr) {
            return *this;  // a refused resize changes nothing
        }
        // Growing keeps the old NUL too, so Length reports the old text until the caller fills the
        // new bytes: "abc" set to 6 keeps 4 bytes and zeroes 3.
        const std::uint32_t kept = buffer == nullptr ? 0 : std::min(buffer->count, newCount);
        if (kept > 0) {
            std::memcpy(fresh->data, buffer->data, kept);
        }
        std::memset(fresh->data + kept, 0, newCount - kept);
        Release();
        buffer = fresh;
    } else {
        if (buffer->count < newCount) {
            // Bytes beyond count may be left from a longer text, so they are cleared before
            // joining this one.
            std::memset(buffer->data + buffer->count, 0, newCount - buffer->count);
        }
        buffer->count = newCount;
    }
    buffer->data[n] = '\0';
    return *this;
}

TAnsiString operator+(const TAnsiString& a, const TAnsiString& b) {
    const std::uint32_t la = a.Length();
    const std::uint32_t lb = b.Length();
    if (la == 0) {
        return b;
    }
    if (lb == 0) {
        return a;
    }
    SAnsiString* joined =
        static_cast<std::uint64_t>(la) + lb + 1 > UINT32_MAX ? nullptr : NewBuffer(la + lb + 1);
    if (joined == nullptr) {
        return a;
    }
    std::memcpy(joined->data, a.Data(), la);
    std::memcpy(joined->data + la, b.Data(), lb);
    joined->data[la + lb] = '\0';
    return TAnsiString::Adopt(joined);
}

std::int32_t TAnsiString::Pos(const TAnsiString& sub) const {
    const std::uint32_t n = Length();
    const std::uint32_t m = sub.Length();
    if (n == 0 || m == 0 || m > n) {
        return 0;
    }
    const char* text = Data();
    const char* needle = sub.Data();
    const char* from = text;
    const char* end = text + n;
    while (from < end) {
        const auto* hit = static_cast<const char*>(std::memchr(from, needle[0], end - from));
        if (hit == nullptr) {
            return 0;
        }
        // The remaining length is tested first so that memcmp stays inside the text. Searching
        // "ab-abc" for "abc", the hit at offset 0 fails, the one at offset 3 matches, and the
        // result is 4.
        if (static_cast<std::uint32_t>(end - hit) >= m && std::memcmp(hit, needle, m) == 0) {
            return static_cast<std::int32_t>(hit - text) + 1;
        }
        from = hit + 1;
    }
    return 0;
}

TAnsiString TAnsiString::SubString(std::int32_t start, std::int32_t count) const {
    // A range that runs past the end gives the empty text and is not clipped. "hello" has count 6,
    // so start 2 with count 4 is accepted (6), while start 3 with count 4 is refused (7).
    if (buffer == nullptr || start < 1 || count < 1 ||
        static_cast<std::int64_t>(start) + count > static_cast<std::int64_t>(buffer->count)) {
        return TAnsiString();
    }
    SAnsiString* part = NewBuffer(static_cast<std::uint32_t>(count) + 1);
    if (part == nullptr) {
        return TAnsiString();
    }
    std::memcpy(part->data, buffer->data + (start - 1), static_cast<std::size_t>(count));
    part->data[count] = '\0';
    // A part that starts with an inner NUL reads as empty; it still owns a buffer, as a
    // resized text would.
    return Adopt(part);
}

TAnsiString TAnsiString::Trim() const {
    if (buffer == nullptr || buffer->count <= 1) {
        return TAnsiString();
    }
    const auto c = static_cast<std::int64_t>(buffer->count);
    // Read as signed, bytes from 0x80 up would be negative and be trimmed as blanks.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer->data);
    std::int64_t i = 0;
    while (i < c - 1 && bytes[i] <= 0x20) {
        ++i;
    }
    std::int64_t j = c - 2;
    while (j >= 0 && bytes[j] <= 0x20) {
        --j;
    }
    if (j < i) {
        return TAnsiString();
    }
    if (i == 0 && j == c - 2) {
        return *this;  // nothing to cut: share the buffer
    }
    // For "  ab " the count is 6, i stops at 2 and j at 3, so this asks for 2 bytes from position
    // 3.
    return SubString(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j - i + 1));
}

TAnsiString TAnsiString::LowerCase() const {
    if (buffer == nullptr) {
        return TAnsiString();
    }
    // The copy shares our buffer, so MakeUnique gives it private bytes to change.
    TAnsiString result(*this);
    if (!result.MakeUnique()) {
        return result;
    }
    platform::LowerCase1251(result.buffer->data, result.buffer->count);
    return result;
}

int TAnsiString::Compare(const TAnsiString& a, const TAnsiString& b) {
    const std::uint32_t la = a.Length();
    const std::uint32_t lb = b.Length();
    if (la == 0 || lb == 0) {
        return la == lb ? 0 : (la == 0 ? -1 : 1);
    }
    // Signed order puts bytes from 0x80 up before ASCII: 0xE0 counts as -32 and sorts ahead of
    // 'a', which is 97.
    const auto* pa = reinterpret_cast<const signed char*>(a.Data());
    const auto* pb = reinterpret_cast<const signed char*>(b.Data());
    const std::uint32_t n = std::min(la, lb);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (pa[i] < pb[i]) {
            return -1;
        }
        if (pa[i] > pb[i]) {
            return 1;
        }
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

std::int32_t TAnsiString::CompareNoCase(const TAnsiString& a, const TAnsiString& b) {
    const bool emptyA = a.Length() == 0;
    const bool emptyB = b.Length() == 0;
    // Empty texts are settled here because their Data() may be null; an empty one orders before a
    // non-empty one.
    if (emptyA || emptyB) {
        return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    }
    return platform::CompareNoCase1251(a.Data(), b.Data());
}
