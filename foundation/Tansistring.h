#pragma once
// The program's own text and arrays: TAnsiString, a handle to a shared, reference-counted buffer
// of Windows-1251 bytes that is copied on write, and the growable arrays that hold every
// variable-length sequence (plain elements, and owned objects with create and destroy hooks).

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/TreeBlocks.h"

namespace foundation_detail {
// The arrays refuse any size above the machine's physical memory; read once per process.
std::uint64_t PhysicalMemoryBytes();
}  // namespace foundation_detail

// A growable array of plain elements (bytes or pointers) whose capacity moves in steps of `step`.
// The fields are public: owners walk `data` up to `count` directly.
template <typename T>
class TOdnomernoeMnogestvoElementov {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

  public:
    std::uint32_t capacity = 0;
    // Storage that the array does not own: the bytes of a text's buffer, which live in the same
    // block as the buffer itself (see SAnsiString).
    bool external = false;
    // The storage comes from the tree's allocator (TreeBlocks.h) instead of new[]: for the small
    // arrays that a load makes by the hundred thousand and seldom grows again, which then lie in
    // the tree's arena with the objects they hold.
    bool treeStorage = false;
    T* data = nullptr;
    std::uint32_t count = 0;
    std::uint32_t step = 0;

    // From this capacity on, the storage holds more elements than the capacity (see Held).
    static constexpr std::uint32_t kSlackFrom = 64;

    // The elements that the array's own storage holds for a capacity: the capacity itself for
    // small arrays, and from kSlackFrom on the next power of two. An array that grows one
    // element at a time (every add does) would otherwise copy all its elements again every
    // `step` elements; this way it copies them a few dozen times in all, while `capacity` still
    // follows the count in exact steps. Storage that is not the array's own (external) holds
    // exactly its capacity.
    static std::uint64_t Held(std::uint64_t forCapacity) {
        if (forCapacity < kSlackFrom || forCapacity > (std::uint64_t{1} << 31)) {
            return forCapacity;
        }
        return std::bit_ceil(forCapacity);
    }

    explicit TOdnomernoeMnogestvoElementov(std::uint32_t growthStep) : step(growthStep) {}
    ~TOdnomernoeMnogestvoElementov() { Destroy(); }
    TOdnomernoeMnogestvoElementov(const TOdnomernoeMnogestvoElementov&) = delete;
    TOdnomernoeMnogestvoElementov& operator=(const TOdnomernoeMnogestvoElementov&) = delete;

    void Destroy() {
        if (external) {
            return;
        }
        FreeStorage(data, capacity);
        data = nullptr;
        capacity = 0;
        count = 0;
    }

    std::uint32_t Count() const { return count; }

    // Changes `count` to newCount. The storage is replaced when it is too small, or when the
    // array shrinks below half of its capacity and keepCapacity is false. keepAtEnd keeps the
    // elements at the end of the array (growing moves them up, shrinking keeps the last ones).
    // The new capacity is newCount rounded up to the step; storage of the array's own that holds
    // that many already (see Held) is kept. Fails, changing nothing, above the physical-memory
    // limit.
    bool Resize(std::uint32_t newCount, bool keepAtEnd, bool zeroFill, bool keepCapacity) {
        bool replace =
            capacity < newCount || (newCount < count && newCount < capacity / 2 && !keepCapacity);
        T* storage = data;
        std::uint32_t oldCount = count;
        const std::uint32_t oldCapacity = capacity;
        if (replace) {
            if (external) {
                capacity = 0;
                external = false;
                data = nullptr;
                count = 0;
                oldCount = 0;
            }
            if (static_cast<std::uint64_t>(newCount) >
                foundation_detail::PhysicalMemoryBytes() / sizeof(T)) {
                return false;
            }
            const std::uint64_t rounded =
                (static_cast<std::uint64_t>(newCount) + step - 1) / step * step;
            if (rounded > UINT32_MAX) {
                return false;
            }
            if (capacity < newCount && data != nullptr && Held(rounded) == Held(capacity)) {
                replace = false;  // the storage holds the larger capacity already
            } else {
                storage = rounded == 0 ? nullptr : NewStorage(Held(rounded));
            }
            capacity = static_cast<std::uint32_t>(rounded);
        }
        // storage is null only when the capacity rounds to 0, that is for a newCount of 0, and
        // then nothing is copied or cleared; the analyzer does not follow the rounding.
        // NOLINTBEGIN(clang-analyzer-core.NonNullParamChecker)
        if (oldCount < newCount) {
            const std::uint32_t added = newCount - oldCount;
            if (keepAtEnd) {
                if (oldCount > 0) {
                    std::memmove(storage + added, data, oldCount * sizeof(T));
                }
                if (zeroFill) {
                    std::memset(static_cast<void*>(storage), 0, added * sizeof(T));
                }
            } else {
                if (replace && oldCount > 0) {
                    std::memcpy(static_cast<void*>(storage), data, oldCount * sizeof(T));
                }
                if (zeroFill) {
                    std::memset(static_cast<void*>(storage + oldCount), 0, added * sizeof(T));
                }
            }
        } else if (newCount < oldCount && newCount > 0) {
            if (keepAtEnd) {
                std::memmove(static_cast<void*>(storage), data + (oldCount - newCount),
                             newCount * sizeof(T));
            } else if (replace) {
                std::memcpy(static_cast<void*>(storage), data, newCount * sizeof(T));
            }
        }
        // NOLINTEND(clang-analyzer-core.NonNullParamChecker)
        if (replace && storage != data) {
            FreeStorage(data, oldCapacity);
        }
        data = storage;
        count = newCount;
        return true;
    }

    // Makes this array a copy of other's elements (same count, capacity rounded to the step).
    bool Assign(const TOdnomernoeMnogestvoElementov& other) {
        if (other.external) {
            Destroy();
            capacity = other.capacity;
            external = other.external;
            data = other.data;
            count = other.count;
            step = other.step;
            return true;
        }
        if (!Resize(other.count, false, false, true)) {
            return false;
        }
        if (other.count > 0) {
            std::memcpy(static_cast<void*>(data), other.data, other.count * sizeof(T));
        }
        return true;
    }

  private:
    T* NewStorage(std::uint64_t elements) {
        if (!treeStorage) {
            return new T[elements];
        }
        void* block = AllocateTreeBlock(elements * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }

    // Frees the array's own storage, which was made for forCapacity.
    void FreeStorage(T* storage, std::uint32_t forCapacity) {
        if (!treeStorage) {
            delete[] storage;
            return;
        }
        FreeTreeBlock(storage, storage != nullptr ? Held(forCapacity) * sizeof(T) : 0);
    }
};

// An array of object pointers that owns the objects: `create` makes the object of every slot that
// SetCount adds, `destroy` disposes of one (true when it did). `add` refuses a pointer that the
// array already holds unless duplicates were allowed at construction.
template <typename T>
class TOdnomernoeMnogestvoObyektov : public TOdnomernoeMnogestvoElementov<T> {
    static_assert(std::is_pointer_v<T>, "the array holds object pointers");
    using Base = TOdnomernoeMnogestvoElementov<T>;

  public:
    using CreateHook = T (*)();
    using DestroyHook = bool (*)(T);

    const bool allowDuplicates;  // fixed at construction
    CreateHook create;
    DestroyHook destroy;

    TOdnomernoeMnogestvoObyektov(CreateHook createHook, DestroyHook destroyHook, bool duplicates,
                                 std::uint32_t growthStep)
        : Base(growthStep), allowDuplicates(duplicates), create(createHook), destroy(destroyHook) {}

    ~TOdnomernoeMnogestvoObyektov() {
        Clear();
        Base::Destroy();
    }

    // Adds the caller's object; true when the array took it. On a refusal the caller keeps the
    // object unless the array disposed of it, in which case `object` becomes null.
    // The operation is the one that allowDuplicates, fixed at construction, chooses.
    bool add(T& object, std::int32_t& index) {
        return allowDuplicates ? AddAny(object, index) : AddUnique(object, index);
    }

    // As add, for an object that the caller has just allocated itself: no slot can hold it yet,
    // so the search for a duplicate, which costs a walk of the whole array, is left out.
    bool AddNew(T& object, std::int32_t& index) {
        return object != nullptr && Append(object, index);
    }

    std::int32_t IndexOf(T object) const {
        // Every add asks this of the whole array, so it is walked eight cells at a time with no
        // branch between their comparisons; only a block that holds the object is looked at slot
        // by slot.
        const T* cells = this->data;
        std::uint32_t i = 0;
        for (; i + 8 <= this->count; i += 8) {
            const T* s = cells + i;
            const bool any = (s[0] == object) | (s[1] == object) | (s[2] == object) |
                             (s[3] == object) | (s[4] == object) | (s[5] == object) |
                             (s[6] == object) | (s[7] == object);
            if (any) {
                break;
            }
        }
        for (; i < this->count; ++i) {
            if (cells[i] == object) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }

    bool Clear() {
        bool allDestroyed = true;
        for (std::uint32_t i = 0; i < this->count; ++i) {
            if (this->data[i] == nullptr) {
                continue;
            }
            if (destroy(this->data[i])) {
                this->data[i] = nullptr;
            } else {
                allDestroyed = false;
            }
        }
        if (allDestroyed) {
            this->Resize(0, false, true, false);
        }
        return allDestroyed;
    }

    bool SetCount(std::uint32_t n) {
        if (n < this->count) {
            for (std::uint32_t i = n; i < this->count; ++i) {
                if (this->data[i] != nullptr && destroy(this->data[i])) {
                    this->data[i] = nullptr;
                }
            }
            return this->Resize(n, false, true, false);
        }
        const std::uint32_t old = this->count;
        if (!this->Resize(n, false, true, false)) {
            return false;
        }
        for (std::uint32_t i = old; i < n; ++i) {
            this->data[i] = create();
        }
        return true;
    }

    // Same count as other; every object of this array takes the value of the object in the same
    // slot of other (for element types that copy by assignment).
    bool Assign(const TOdnomernoeMnogestvoObyektov& other) {
        if (!SetCount(other.count)) {
            return false;
        }
        for (std::uint32_t i = 0; i < this->count; ++i) {
            if (this->data[i] != nullptr && other.data[i] != nullptr) {
                *this->data[i] = *other.data[i];
            }
        }
        return true;
    }

  private:
    bool AddUnique(T& object, std::int32_t& index) {
        if (object == nullptr) {
            return false;
        }
        const std::int32_t found = IndexOf(object);
        if (found >= 0) {
            index = found;
            return false;
        }
        return Append(object, index);
    }

    bool AddAny(T& object, std::int32_t& index) {
        if (object == nullptr) {
            return false;
        }
        return Append(object, index);
    }

    bool Append(T& object, std::int32_t& index) {
        index = static_cast<std::int32_t>(this->count);
        if (this->Resize(this->count + 1, false, true, false)) {
            // A successful Resize to at least one element leaves storage behind data.
            this->data[index] = object;  // NOLINT(clang-analyzer-core.NullDereference)
            return true;
        }
        if (destroy(object)) {
            object = nullptr;
        }
        return false;
    }
};

// The shared buffer of a text: the bytes and their terminating NUL, plus the number of handles
// that share it. TAnsiString allocates a buffer and its bytes as one block, the bytes right
// behind the buffer (marked as external storage of the array), so that a text costs one
// allocation; capacity and count follow the array's rules all the same.
struct SAnsiString : TOdnomernoeMnogestvoElementov<char> {
    std::uint32_t refCount = 1;
    bool inArena = false;  // the block lies in an arena (see TAnsiString::MoveToArena)
    SAnsiString() : TOdnomernoeMnogestvoElementov<char>(16) {}
};

// The program's text: Windows-1251 bytes, copies share one buffer until one of them changes.
// Positions are 1-based; equality is exact bytes; the empty text owns no buffer.
class TAnsiString {
  public:
    TAnsiString() = default;
    TAnsiString(const char* s);  // NOLINT: texts convert from C strings everywhere
    // The n bytes at bytes (which need not end with a NUL) as a text; the empty text when n is 0.
    TAnsiString(const char* bytes, std::uint32_t n);
    TAnsiString(const TAnsiString& other);
    TAnsiString(TAnsiString&& other) noexcept : buffer(other.buffer) { other.buffer = nullptr; }
    ~TAnsiString() { Release(); }

    TAnsiString& operator=(const TAnsiString& other);
    TAnsiString& operator=(TAnsiString&& other) noexcept;
    TAnsiString& operator=(const char* s);

    friend TAnsiString operator+(const TAnsiString& a, const TAnsiString& b);
    // Equal when the bytes before the first NUL are; the same answer as Compare(a, b) == 0.
    friend bool operator==(const TAnsiString& a, const TAnsiString& b) {
        return std::strcmp(a.Data() ? a.Data() : "", b.Data() ? b.Data() : "") == 0;
    }
    friend bool operator!=(const TAnsiString& a, const TAnsiString& b) { return !(a == b); }

    // Bytes before the first NUL; computed on every call.
    // A buffer's bytes always follow it in its block, so its data is never null.
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
    std::uint32_t Length() const { return buffer ? std::strlen(buffer->data) : 0; }
    // Without counting the bytes: the first one is the NUL.
    bool IsEmpty() const { return buffer == nullptr || buffer->data[0] == '\0'; }
    // The bytes, or null for the empty text.
    const char* Data() const { return buffer ? buffer->data : nullptr; }
    // Writable bytes of a buffer private to this handle; null for the empty text.
    char* CStr();

    std::int32_t Pos(const TAnsiString& sub) const;
    TAnsiString SubString(std::int32_t start, std::int32_t count) const;
    TAnsiString Trim() const;
    TAnsiString LowerCase() const;

    // -1, 0 or 1 by signed bytes; the shorter of two equal prefixes orders first.
    static int Compare(const TAnsiString& a, const TAnsiString& b);
    // The user's collation with case ignored: -1, 0, 1, or -2 when the comparison fails.
    static std::int32_t CompareNoCase(const TAnsiString& a, const TAnsiString& b);

    TAnsiString& SetLength(std::int32_t n);
    bool MakeUnique();

    // Takes the n bytes at bytes in place of this text's own when its buffer is shared with no
    // other text and has the capacity that a new text of n bytes gets; false, changing nothing,
    // otherwise.
    bool Reuse(const char* bytes, std::uint32_t n);

    // When an arena is current on this thread (see Arena.h) and the bytes lie elsewhere, moves
    // them into a buffer of this text's own in the arena, with the same capacity: a text that a
    // loaded tree keeps then costs no heap block. Otherwise, or when the arena has no room,
    // nothing changes.
    void MoveToArena();
    // The same as a text of the n bytes at bytes moved to the arena, without the heap block in
    // between.
    static TAnsiString InArena(const char* bytes, std::uint32_t n);

    // The shared buffer itself: lets callers see whether two texts share their bytes.
    const SAnsiString* Buffer() const { return buffer; }

  private:
    SAnsiString* buffer = nullptr;

    // A text that takes over a new buffer of its own.
    static TAnsiString Adopt(SAnsiString* own) {
        TAnsiString text;
        text.buffer = own;
        return text;
    }
    // Lets go of the buffer. Inline, since every text that dies comes here: most are empty or
    // share their buffer, and only the last handle of a buffer needs the call.
    void Release() {
        if (buffer == nullptr) {
            return;
        }
        if (buffer->refCount > 1) {
            --buffer->refCount;
            buffer = nullptr;
            return;
        }
        ReleaseLast();
    }
    void ReleaseLast();
    void AssignBytes(const char* s);
};
