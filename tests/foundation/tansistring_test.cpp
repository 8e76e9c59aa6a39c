/*
 * Checks a string that shares its buffer between copies, then the growable array and the array
 * that owns the objects it points to. The string tests compare buffer pointers and reference
 * counts as well as text, since the sharing does not show in the text. The array tests follow
 * count, capacity and storage address through Resize, which decides when the elements move. The
 * owning array creates and destroys its objects through two functions given to its constructor,
 * and a counter of live objects shows whether each one is destroyed once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Tansistring.h"
#include "platform/Codepage.h"

namespace {

// Data() is null for an empty text, and a std::string must not be built from a null pointer. The
// copy ends at the first NUL, so bytes behind an inner NUL do not show here.
std::string Bytes(const TAnsiString& t) {
    return t.Data() ? std::string(t.Data()) : std::string();
}

TEST(TAnsiString, EmptyTextsOwnNoBuffer) {
    const TAnsiString fromNull(nullptr);
    const TAnsiString fromEmpty("");
    const TAnsiString byDefault;
    // An empty text has one form only, the null buffer, whichever way it was made. Code that reads
    // Data() must therefore expect null.
    for (const TAnsiString* t : {&fromNull, &fromEmpty, &byDefault}) {
        EXPECT_EQ(t->Buffer(), nullptr);
        EXPECT_EQ(t->Length(), 0u);
        EXPECT_EQ(t->Data(), nullptr);
    }
    EXPECT_TRUE(fromNull == fromEmpty);
    EXPECT_TRUE(fromEmpty == byDefault);
}

TEST(TAnsiString, CopiesShareOneBufferUntilOneChanges) {
    TAnsiString a("abc");
    TAnsiString b = a;
    ASSERT_NE(a.Buffer(), nullptr);
    EXPECT_EQ(a.Buffer(), b.Buffer());
    EXPECT_EQ(a.Buffer()->refCount, 2u);

    // Assigning to b lets go of the shared buffer, so a keeps its text and its count falls from 2
    // to 1.
    b = "x";
    EXPECT_NE(a.Buffer(), b.Buffer());
    EXPECT_EQ(Bytes(a), "abc");
    EXPECT_EQ(Bytes(b), "x");
    EXPECT_EQ(a.Buffer()->refCount, 1u);

    TAnsiString c = a;
    char* bytes = c.CStr();  // writable bytes make the buffer private first
    bytes[0] = 'z';
    EXPECT_EQ(Bytes(a), "abc");
    EXPECT_EQ(Bytes(c), "zbc");
}

TEST(TAnsiString, BufferIsFreedWithItsLastHandle) {
    auto* a = new TAnsiString("shared");
    TAnsiString b = *a;
    // The plain pointer is not a handle and does not count, so after the delete b is the only
    // owner left.
    const SAnsiString* buffer = b.Buffer();
    delete a;
    EXPECT_EQ(b.Buffer(), buffer);
    EXPECT_EQ(buffer->refCount, 1u);
    EXPECT_EQ(Bytes(b), "shared");
}

TEST(TAnsiString, AssignmentFromOwnBytesKeepsTheText) {
    TAnsiString t("0123456789012345678901234567890123456789");
    // The source lies inside the buffer that the assignment replaces, so its bytes must be copied
    // before that buffer is freed. The old text takes 41 bytes with its NUL, the new one 11.
    t = t.Data() + 30;  // shrinks below half the capacity: the buffer is replaced
    EXPECT_EQ(Bytes(t), "0123456789");
    t = t.Data();
    EXPECT_EQ(Bytes(t), "0123456789");
}

TEST(TAnsiString, BufferCapacityFollowsTheLengthInSteps) {
    TAnsiString t("abc");
    // The count includes the closing NUL, 3 + 1 = 4, and the capacity is the count rounded up to a
    // multiple of 16.
    EXPECT_EQ(t.Buffer()->count, 4u);
    EXPECT_EQ(t.Buffer()->capacity, 16u);
    t = std::string(16, 'x').c_str();  // 17 bytes with the NUL
    EXPECT_EQ(t.Buffer()->capacity, 32u);
}

TEST(TAnsiString, ConcatenationSharesWithAnEmptyOperand) {
    const TAnsiString ab("ab");
    const TAnsiString empty;
    // With one operand empty the result is another handle to the other operand's buffer; nothing
    // is copied.
    EXPECT_EQ((ab + empty).Buffer(), ab.Buffer());
    EXPECT_EQ((empty + ab).Buffer(), ab.Buffer());
    EXPECT_EQ((empty + empty).Buffer(), nullptr);

    const TAnsiString joined = ab + TAnsiString("cd");
    EXPECT_EQ(Bytes(joined), "abcd");
    EXPECT_NE(joined.Buffer(), ab.Buffer());
    EXPECT_EQ(Bytes(ab), "ab");
    EXPECT_EQ(Bytes(TAnsiString("Файл "_cp) + "x"), std::string("Файл x"_cp));
}

// Positions start at 1, and a range that does not fit gives an empty text instead of being cut: 2
// bytes from position 3 of "abc" give "", not "c".
TEST(TAnsiString, SubStringCases) {
    struct Case {
        const char* name;
        const char* text;
        int start;
        int count;
        const char* expected;
    } cases[] = {
        {"the last byte", "abc", 3, 1, "c"},
        {"a count past the end gives nothing", "abc", 3, 2, ""},
        {"start 0 gives nothing", "abc", 0, 1, ""},
        {"the whole text", "abc", 1, 3, "abc"},
        {"a count of 0 gives nothing", "abc", 1, 0, ""},
        {"an empty text gives nothing", "", 1, 1, ""},
        {"the middle", "abcdef", 2, 3, "bcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(TAnsiString(c.text).SubString(c.start, c.count)), c.expected);
    }
}

// Positions start at 1, which leaves 0 free to mean "not found". In "aab" the search for "ab"
// fails at the first "a" and must try again from the very next byte to find position 2.
TEST(TAnsiString, PosCases) {
    struct Case {
        const char* name;
        const char* text;
        const char* sub;
        int expected;
    } cases[] = {
        {"a match after a partial one", "abcabc", "ca", 3},
        {"an empty needle is never found", "abc", "", 0},
        {"nothing is found in an empty text", "", "a", 0},
        {"a false start is skipped", "aab", "ab", 2},
        {"a candidate at the end fails at the NUL", "abca", "ab", 1},
        {"no match", "abc", "abd", 0},
        {"a needle longer than the text", "ab", "abc", 0},
        {"at the very end", "xxab", "ab", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TAnsiString(c.text).Pos(c.sub), c.expected);
    }
}

TEST(TAnsiString, TrimCutsControlBytesAndSpacesOnly) {
    EXPECT_EQ(Bytes(TAnsiString(" \t\r\nx \r\n").Trim()), "x");
    EXPECT_EQ(TAnsiString("   ").Trim().Buffer(), nullptr);
    EXPECT_EQ(TAnsiString().Trim().Buffer(), nullptr);
    // 0xA0 is negative as a signed char, so a signed test against the space would cut it; it has
    // to stay.
    EXPECT_EQ(Bytes(TAnsiString("\xA0x ").Trim()), "\xA0x");
    EXPECT_EQ(Bytes(TAnsiString(" a b ").Trim()), "a b");
}

// Bytes of 0x80 and above count as negative and sort before ASCII: "Я" is 0xDF, or -33, and comes
// before "A", which is 65. strcmp compares unsigned bytes and would order them the other way. The
// result is exactly -1, 0 or 1.
TEST(TAnsiString, CompareIsBySignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"a", "b", -1}, {"ab", "a", 1}, {"a", "ab", -1},   {"abc", "abc", 0}, {"", "", 0},
        {"", "a", -1},  {"a", "", 1},   {"Я"_cp, "A", -1}, {"a", "A", 1},     {"\x80", "\x7F", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(TAnsiString::Compare(c.a, c.b), c.expected);
    }
    EXPECT_TRUE(TAnsiString("abc") != TAnsiString("Abc"));
}

TEST(TAnsiString, LowerCaseMapsLatinAndCyrillicCapitals) {
    // In 1251 the letter Ё is 0xA8, outside the block 0xC0 to 0xDF that holds А to Я, so it needs
    // a mapping of its own.
    EXPECT_EQ(Bytes(TAnsiString("ЁЛКА"_cp).LowerCase()), std::string("ёлка"_cp));
    EXPECT_EQ(Bytes(TAnsiString("Abc-XYZ 09"_cp).LowerCase()), "abc-xyz 09");
    const TAnsiString original("МИР"_cp);
    const TAnsiString lower = original.LowerCase();
    EXPECT_NE(lower.Buffer(), original.Buffer());
    EXPECT_EQ(Bytes(original), std::string("МИР"_cp));
    EXPECT_EQ(TAnsiString().LowerCase().Buffer(), nullptr);
}

TEST(TAnsiString, SetLengthKeepsThePrefixAndZeroFills) {
    TAnsiString t("abcdef");
    t.SetLength(3);
    EXPECT_EQ(Bytes(t), "abc");
    // The buffer grows to 5 bytes plus the NUL, a count of 6, but Length() stops at the first zero
    // byte and still gives 3.
    t.SetLength(5);
    EXPECT_EQ(t.Length(), 3u);  // the grown part is zero-filled
    EXPECT_EQ(t.Buffer()->count, 6u);
    t.SetLength(0);
    EXPECT_EQ(t.Buffer(), nullptr);

    TAnsiString shared("xyz");
    TAnsiString copy = shared;
    // The buffer is shared at this point, so SetLength must make it private before cutting, or
    // shared would lose its text too.
    copy.SetLength(1);
    EXPECT_EQ(Bytes(shared), "xyz");
    EXPECT_EQ(Bytes(copy), "x");
}

TEST(TAnsiString, LengthStopsAtAnInnerNul) {
    TAnsiString t("abcd");
    t.CStr()[2] = '\0';
    EXPECT_EQ(t.Length(), 2u);
    // Writing a NUL through CStr() changes Length() but not the count, which stays at 4 + 1.
    EXPECT_EQ(t.Buffer()->count, 5u);
    // SubString still sees the bytes behind the NUL, up to the array's count.
    EXPECT_EQ(Bytes(t.SubString(4, 1)), "d");
}

// ---- arrays ----

using Bytes16 = TOdnomernoeMnogestvoElementov<char>;

TEST(TOdnomernoeMnogestvoElementov, CapacityGrowsInSteps) {
    // The constructor argument is the step in which the capacity grows. In the Resize calls below,
    // the second argument keeps the old elements at the end and the fourth keeps the capacity.
    Bytes16 a(16);
    std::vector<unsigned> capacities;
    for (unsigned i = 1; i <= 17; ++i) {
        ASSERT_TRUE(a.Resize(i, false, true, false));
        a.data[i - 1] = static_cast<char>('a' + i);
        capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities.front(), 16u);
    // The 16th element still fits the first step; the 17th brings the capacity to 32.
    EXPECT_EQ(capacities[15], 16u);
    EXPECT_EQ(capacities.back(), 32u);
    for (unsigned i = 1; i <= 17; ++i) {
        EXPECT_EQ(a.data[i - 1], static_cast<char>('a' + i));
    }
}

// An array that grows one element at a time must not copy all its elements again every 16
// elements: from kSlackFrom on its storage holds more than its capacity, so 200,000 appends
// replace the storage a few dozen times, not 12,500 times. The capacity itself still follows the
// count in exact steps all the way, and every element keeps its value through the moves.
TEST(TOdnomernoeMnogestvoElementov, LargeArraysKeepExactCapacitiesWithFewMoves) {
    TOdnomernoeMnogestvoElementov<std::uint32_t> a(16);
    int replaced = 0;
    for (std::uint32_t i = 0; i < 200000; ++i) {
        const std::uint32_t* before = a.data;
        ASSERT_TRUE(a.Resize(i + 1, false, true, false));
        a.data[i] = i * 7u;
        // The formula rounds the new count i + 1 up to a multiple of 16: i = 15 gives 16, i = 16
        // gives 32.
        ASSERT_EQ(a.capacity, (i + 16) / 16 * 16);
        if (a.data != before) {
            ++replaced;
        }
    }
    const std::uint32_t slackFrom = TOdnomernoeMnogestvoElementov<std::uint32_t>::kSlackFrom;
    // Below kSlackFrom the storage may be replaced once per 16 elements, which is the first term;
    // the 40 is the allowance for all growth after that.
    EXPECT_LT(replaced, static_cast<int>(slackFrom / 16) + 40);
    for (std::uint32_t i = 0; i < 200000; ++i) {
        ASSERT_EQ(a.data[i], i * 7u);
    }
    // Growing with keepAtEnd inside the held storage moves the elements up in place.
    ASSERT_TRUE(a.Resize(200010, true, true, false));
    EXPECT_EQ(a.capacity, 200016u);
    // The ten new elements stand in front and are zero. Index 10 holds the old element 0, whose
    // value is also 0, and the old last element 199999 is now at 200009.
    EXPECT_EQ(a.data[9], 0u);
    EXPECT_EQ(a.data[10], 0u);
    EXPECT_EQ(a.data[200009], 199999u * 7u);
    // Shrinking keeps its rule: below half of the capacity the storage is replaced.
    const std::uint32_t* before = a.data;
    // The new count is 200016 / 2 - 1 = 100007, which gives a capacity of 100016. This time the
    // front is kept, so indexes 10 and 11 still hold the old elements 0 and 1.
    ASSERT_TRUE(a.Resize(a.capacity / 2 - 1, false, false, false));
    EXPECT_NE(a.data, before);
    EXPECT_EQ(a.capacity, (a.count + 15) / 16 * 16);
    EXPECT_EQ(a.data[10], 0u);
    EXPECT_EQ(a.data[11], 7u);
}

// The limit is strict: with a capacity of 32, a count of 16 keeps the storage and 15 replaces it.
TEST(TOdnomernoeMnogestvoElementov, ShrinksBelowHalfUnlessAskedToKeep) {
    struct Case {
        const char* name;
        unsigned newCount;
        bool keepCapacity;
        unsigned expectedCapacity;
    } cases[] = {
        {"fewer than half reallocates", 15, false, 16},
        {"exactly half keeps the storage", 16, false, 32},
        {"keepCapacity keeps the storage", 15, true, 32},
        {"to zero frees the storage", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes16 a(16);
        ASSERT_TRUE(a.Resize(32, false, false, false));
        for (unsigned i = 0; i < 32; ++i) {
            a.data[i] = static_cast<char>(i);
        }
        const char* before = a.data;
        ASSERT_TRUE(a.Resize(c.newCount, false, false, c.keepCapacity));
        EXPECT_EQ(a.capacity, c.expectedCapacity);
        EXPECT_EQ(a.count, c.newCount);
        EXPECT_EQ(a.data == before, c.expectedCapacity == 32);
        for (unsigned i = 0; i < c.newCount; ++i) {
            EXPECT_EQ(a.data[i], static_cast<char>(i));
        }
    }
}

TEST(TOdnomernoeMnogestvoElementov, KeepAtEndMovesTheElements) {
    Bytes16 a(16);
    ASSERT_TRUE(a.Resize(3, false, false, false));
    std::memcpy(a.data, "xyz", 3);
    // Growing from 3 to 5 moves "xyz" up to indexes 2 to 4 behind two zero bytes; shrinking to 2
    // then drops elements from the front and leaves "yz".
    ASSERT_TRUE(a.Resize(5, true, true, false));
    EXPECT_EQ(std::string(a.data, 5), std::string("\0\0xyz", 5));
    ASSERT_TRUE(a.Resize(2, true, false, false));
    EXPECT_EQ(std::string(a.data, 2), "yz");
}

struct Page {
    char bytes[4096];
};

TEST(TOdnomernoeMnogestvoElementov, RefusesMoreThanPhysicalMemory) {
    // UINT32_MAX pages are 16 TiB, beyond the memory of any machine that runs the tests.
    TOdnomernoeMnogestvoElementov<Page> a(16);
    ASSERT_TRUE(a.Resize(4, false, true, false));
    a.data[0].bytes[0] = 42;
    Page* before = a.data;
    EXPECT_FALSE(a.Resize(UINT32_MAX, false, true, false));
    // A refused Resize leaves the array as it was: the same count, the same storage and the same
    // bytes.
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.data[0].bytes[0], 42);
}

TEST(TOdnomernoeMnogestvoElementov, AssignCopiesCountAndElements) {
    Bytes16 a(16);
    Bytes16 b(16);
    ASSERT_TRUE(a.Resize(20, false, true, false));
    std::memcpy(a.data, "0123456789abcdefghij", 20);
    ASSERT_TRUE(b.Assign(a));
    EXPECT_EQ(b.count, 20u);
    EXPECT_EQ(b.capacity, 32u);
    EXPECT_EQ(std::string(b.data, 20), "0123456789abcdefghij");
}

// ---- owning arrays ----

struct Counted {
    static inline int alive = 0;
    int value = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

Counted* MakeCounted() {
    return new Counted;
}
// The answer tells the array whether the object is gone; true means that it was destroyed.
bool DeleteCounted(Counted* c) {
    delete c;
    return true;
}
// The destroying function gets nothing but the object, so the one to spare is named in a global.
Counted* declined = nullptr;
bool DeleteUnlessDeclined(Counted* c) {
    if (c == declined) {
        return false;
    }
    delete c;
    return true;
}

using Owning = TOdnomernoeMnogestvoObyektov<Counted*>;

TEST(TOdnomernoeMnogestvoObyektov, UniqueAddRefusesTheSamePointerAndNull) {
    Owning a(MakeCounted, DeleteCounted, false, 16);
    Counted* first = new Counted;
    Counted* second = new Counted;
    std::int32_t index = 0;
    ASSERT_TRUE(a.add(first, index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(a.add(second, index));
    EXPECT_EQ(index, 1);

    // The index is set to a wrong value first, to show that a refused duplicate still reports the
    // position where the pointer already stands. A refused null leaves the index alone.
    index = 0;
    EXPECT_FALSE(a.add(second, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(a.count, 2u);

    Counted* none = nullptr;
    index = 7;
    EXPECT_FALSE(a.add(none, index));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(a.IndexOf(second), 1);
    EXPECT_EQ(a.IndexOf(nullptr), -1);
}

TEST(TOdnomernoeMnogestvoObyektov, AddNewAppendsWithoutSearchingAndRefusesNull) {
    Counted::alive = 0;
    {
        Owning a(MakeCounted, DeleteCounted, false, 16);
        for (int i = 0; i < 3000; ++i) {
            Counted* fresh = new Counted;
            fresh->value = i;
            std::int32_t index = -1;
            ASSERT_TRUE(a.AddNew(fresh, index));
            ASSERT_EQ(index, i);
            ASSERT_EQ(a.data[i], fresh);
        }
        EXPECT_EQ(a.count, 3000u);
        EXPECT_EQ(a.data[2999]->value, 2999);
        Counted* none = nullptr;
        std::int32_t index = 5;
        EXPECT_FALSE(a.AddNew(none, index));
        EXPECT_EQ(index, 5);
        EXPECT_EQ(a.count, 3000u);
    }
    // The array went out of scope above and destroyed all 3000 objects it had taken over.
    EXPECT_EQ(Counted::alive, 0);
}

TEST(TOdnomernoeMnogestvoObyektov, DuplicatesWhenAllowed) {
    Owning a(MakeCounted, DeleteCounted, true, 16);
    Counted* one = new Counted;
    std::int32_t index = 0;
    ASSERT_TRUE(a.add(one, index));
    ASSERT_TRUE(a.add(one, index));
    EXPECT_EQ(index, 1);
    a.data[1] = nullptr;  // the same object must not be destroyed twice
}

TEST(TOdnomernoeMnogestvoObyektov, SetCountCreatesAndDestroys) {
    Counted::alive = 0;
    {
        Owning a(MakeCounted, DeleteCounted, false, 16);
        ASSERT_TRUE(a.SetCount(20));
        EXPECT_EQ(Counted::alive, 20);
        // Fifteen objects are destroyed, and as 5 is below half of the capacity of 32, the storage
        // shrinks to 16.
        ASSERT_TRUE(a.SetCount(5));
        EXPECT_EQ(Counted::alive, 5);
        EXPECT_EQ(a.capacity, 16u);
        ASSERT_TRUE(a.SetCount(0));
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(a.data, nullptr);
        // These three are left for the destructor, so the zero after the block shows that it
        // destroys what remains.
        ASSERT_TRUE(a.SetCount(3));
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(TOdnomernoeMnogestvoObyektov, ClearKeepsWhatTheHookDeclines) {
    Counted::alive = 0;
    Owning a(MakeCounted, DeleteUnlessDeclined, false, 16);
    ASSERT_TRUE(a.SetCount(3));
    declined = a.data[1];
    // One refusal makes Clear answer false and keep the count and the storage, so the spared
    // object stays at its index. The slots of the destroyed objects become null, which keeps them
    // from being destroyed twice.
    EXPECT_FALSE(a.Clear());
    EXPECT_EQ(a.count, 3u);
    EXPECT_NE(a.data, nullptr);
    EXPECT_EQ(a.data[0], nullptr);
    EXPECT_EQ(a.data[1], declined);
    EXPECT_EQ(a.data[2], nullptr);
    EXPECT_EQ(Counted::alive, 1);
    // With declined null, the function would answer false for a null pointer. Clear still
    // succeeds, so it must pass over the two null slots without asking.
    declined = nullptr;
    EXPECT_TRUE(a.Clear());
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(Counted::alive, 0);
}

TEST(TOdnomernoeMnogestvoObyektov, AssignCopiesValuesIntoOwnObjects) {
    Owning a(MakeCounted, DeleteCounted, false, 16);
    Owning b(MakeCounted, DeleteCounted, false, 16);
    ASSERT_TRUE(a.SetCount(2));
    a.data[0]->value = 4;
    a.data[1]->value = 9;
    ASSERT_TRUE(b.Assign(a));
    ASSERT_EQ(b.count, 2u);
    // Both arrays destroy their objects, so Assign must copy the values into objects of b's own;
    // shared pointers would be deleted twice.
    EXPECT_NE(b.data[0], a.data[0]);
    EXPECT_EQ(b.data[0]->value, 4);
    EXPECT_EQ(b.data[1]->value, 9);
}

}  // namespace
