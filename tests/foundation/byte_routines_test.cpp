// Byte-string and memory routines: searching, counting, removing and copying over explicit lengths.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Operaciisostrokami.h"
#include "foundation/Operaciispamyatyu.h"

namespace {

// A null pointer counts as an empty string, giving 0 instead of being read.
TEST(StrLength, CountsBytesBeforeTheFirstNul) {
    // The array holds more bytes after the inner NUL, so a result of 2 shows that the count ends
    // there and not at the array's end.
    const char inner[] = "ab\0cd";
    EXPECT_EQ(StrLength(nullptr), 0u);
    EXPECT_EQ(StrLength(""), 0u);
    EXPECT_EQ(StrLength("abc"), 3u);
    EXPECT_EQ(StrLength(inner), 2u);
    EXPECT_EQ(StrLength("\xC0\xFF"), 2u);
}

TEST(FindByte, FindsTheFirstMatchWithinTheLength) {
    char buf[] = "abcabc\xE9";
    // 'c' stands at offsets 2 and 5; the lower one must win.
    EXPECT_EQ(FindByte(buf, 'c', 6), buf + 2);
    EXPECT_EQ(FindByte(buf, '\xE9', 7), buf + 6) << "bytes above 0x7F are found too";
    EXPECT_EQ(FindByte(buf, '\xE9', 6), nullptr) << "the byte after the length is not searched";
    EXPECT_EQ(FindByte(buf, 'a', 0), nullptr) << "n = 0 finds nothing, even at the pointer";
    EXPECT_EQ(FindByte(static_cast<char*>(nullptr), 'a', 5), nullptr);
    EXPECT_EQ(FindByte(buf, 'z', 7), nullptr);
}

TEST(FindAnyByte, FindsTheFirstByteOfTheSet) {
    const char data[] = "key=value;x";
    // The position in the data decides, not the order of the set: '=' at offset 3 wins over ';' at
    // offset 9, although ';' is listed first.
    EXPECT_EQ(FindAnyByte(data, 11, ";=", 2), data + 3);
    EXPECT_EQ(FindAnyByte(data, 11, ";", 1), data + 9);
    EXPECT_EQ(FindAnyByte(data, 3, ";=", 2), nullptr) << "a member beyond n is not found";
    EXPECT_EQ(FindAnyByte(data, 11, "#!", 2), nullptr);
    EXPECT_EQ(FindAnyByte(data, 0, ";", 1), nullptr);
    EXPECT_EQ(FindAnyByte(data, 11, ";", 0), nullptr);
    EXPECT_EQ(FindAnyByte(data, 11, nullptr, 1), nullptr);
    EXPECT_EQ(FindAnyByte(static_cast<const char*>(nullptr), 11, ";", 1), nullptr);
}

TEST(CountBytes, CountsEveryMemberOfTheSet) {
    // Eight characters and the closing NUL make the nine bytes passed below. ';' at 1, 5 and 7 and
    // '=' at 3 give the count of 4; the NUL is not in the set and adds nothing.
    const char data[] = "a;b=c;\xC0;";
    EXPECT_EQ(CountBytes(data, 9, ";=", 2), 4u);
    EXPECT_EQ(CountBytes(data, 9, "\xC0", 1), 1u);
    EXPECT_EQ(CountBytes(data, 2, ";", 1), 1u) << "only the first n bytes count";
    EXPECT_EQ(CountBytes(data, 0, ";", 1), 0u);
    EXPECT_EQ(CountBytes(data, 9, ";", 0), 0u);
    EXPECT_EQ(CountBytes(data, 9, nullptr, 1), 0u);
}

TEST(ReplaceByte, ReplacesOnlyWithinTheLength) {
    char buf[] = "1,5,5";
    // The new byte comes before the old one in the arguments. Length 3 covers offsets 0 to 2, so
    // the comma at offset 1 changes and the one at offset 3 stays.
    ReplaceByte(buf, '.', ',', 3);
    EXPECT_STREQ(buf, "1.5,5");
    ReplaceByte(buf, '.', ',', 0);
    EXPECT_STREQ(buf, "1.5,5");
    ReplaceByte(nullptr, '.', ',', 3);  // must not crash
}

TEST(RemoveBytes, RemovesEveryMemberAndEndsTheShorterData) {
    char crlf[] = "a\rb\rXX";
    EXPECT_EQ(RemoveBytes(crlf, "\r", 4, 1), 2u);
    // Comparing three bytes with an explicit length checks the NUL stored at offset 2, right
    // behind the two bytes kept.
    EXPECT_EQ(std::string(crlf, 3), std::string("ab\0", 3));

    // The X lies just past the three bytes passed, where a NUL stored at the returned length would
    // overwrite it.
    char plain[] = "abcX";
    EXPECT_EQ(RemoveBytes(plain, "\r", 3, 1), 3u);
    EXPECT_STREQ(plain, "abcX") << "nothing removed: no NUL is stored";

    char mixed[] = "-a_b-c_";
    EXPECT_EQ(RemoveBytes(mixed, "_-", 7, 2), 3u);
    EXPECT_STREQ(mixed, "abc");

    char kept[] = "a-b";
    // With a null or empty set the result is 0 although the data stays as it was, so here 0 is not
    // the length of what remains.
    EXPECT_EQ(RemoveBytes(kept, nullptr, 3, 1), 0u);
    EXPECT_EQ(RemoveBytes(kept, "-", 3, 0), 0u);
    EXPECT_STREQ(kept, "a-b");
}

TEST(RemoveRun, RemovesARunOfEqualBytesAtAPosition) {
    struct Row {
        const char* why;
        const char* text;
        int pos;
        char b;
        bool forward;
        const char* expected;
    };
    // The run includes the byte at pos and extends one way from it. In "a000b" with pos 2,
    // backward removes offsets 2 and 1, forward removes 2 and 3; either way one zero is left.
    const Row rows[] = {
        {"backward from the last byte strips trailing zeros", "1,500", 4, '0', false, "1,5"},
        {"forward after an exponent mark strips its zeros", "e007", 1, '0', true, "e7"},
        {"forward to the end of the data cuts the data", "1,500", 3, '0', true, "1,5"},
        {"backward stops at the first other byte", "a000b", 2, '0', false, "a0b"},
        {"forward stops at the first other byte", "a000b", 2, '0', true, "a0b"},
        {"backward may reach the start of the buffer", "000x", 2, '0', false, "x"},
        {"a position holding another byte changes nothing", "e-007", 1, '0', true, "e-007"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        char buf[16] = {};
        const auto len = static_cast<std::uint32_t>(std::strlen(row.text));
        std::memcpy(buf, row.text, len);
        // The X filler makes the later check for a NUL meaningful, since the buffer starts zeroed.
        // The last byte is left out and stays NUL.
        std::memset(buf + len, 'X', sizeof buf - len - 1);
        const std::uint32_t result = RemoveRun(buf, buf + row.pos, row.b, row.forward, len);
        EXPECT_EQ(result, std::strlen(row.expected));
        EXPECT_EQ(std::string(buf, result), row.expected);
        // A NUL is expected only behind shortened data; an unchanged row still has the filler at
        // that offset.
        if (result < len) {
            EXPECT_EQ(buf[result], '\0');
        }
    }
}

TEST(RemoveRun, RefusesPositionsOutsideTheData) {
    char buf[] = "100";
    EXPECT_EQ(RemoveRun(buf, buf + 3, '0', false, 3), 3u) << "one past the end";
    // buf[1] does hold '0', so it is the length of 1 that rules this position out, not a differing
    // byte.
    EXPECT_EQ(RemoveRun(buf, buf + 1, '0', true, 1), 1u) << "beyond len";
    EXPECT_EQ(RemoveRun(buf, nullptr, '0', true, 3), 3u);
    EXPECT_EQ(RemoveRun(nullptr, buf, '1', true, 3), 3u);
    EXPECT_STREQ(buf, "100");
}

TEST(CopyBytes, CopiesEveryLengthInBothDirections) {
    const char source[] = "0123456789";
    // Lengths 0 to 10 cover copies with no whole four-byte word, with one and with two, each with
    // zero to three single bytes left over where they fit.
    for (std::uint32_t n = 0; n <= 10; ++n) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << (forward ? " up" : " down"));
            char dst[12];
            std::memset(dst, '#', sizeof dst);
            CopyBytes(dst, source, n, forward);
            EXPECT_EQ(std::string(dst, n), std::string(source, n));
            EXPECT_EQ(dst[n], '#') << "no byte beyond n is written";
        }
    }
}

TEST(CopyBytes, OverlappingRangesInTheRightDirectionMoveLikeMemmove) {
    struct Row {
        const char* why;
        int dst;
        int src;
        std::uint32_t n;
        bool forward;
    };
    const Row rows[] = {
        {"a copy one byte up runs backward", 1, 0, 9, false},
        {"a copy five bytes up runs backward", 5, 0, 7, false},
        {"a copy one byte down runs forward", 0, 1, 9, true},
        {"a copy six bytes down runs forward", 0, 6, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Two equal buffers take the same move, one through CopyBytes and one through memmove, so
        // bytes outside the target range are compared as well.
        char actual[] = "abcdefghijkl";
        char expected[] = "abcdefghijkl";
        CopyBytes(actual + row.dst, actual + row.src, row.n, row.forward);
        std::memmove(expected + row.dst, expected + row.src, row.n);
        EXPECT_STREQ(actual, expected);
    }
}

TEST(CopyBytes, TheOtherDirectionCopiesWholeWordsThenSingleBytes) {
    // Forward, one byte up: the first word is read before it is written, so "abcd" survives;
    // the three single bytes after it then repeat 'd'.
    char up[] = "abcdefgh";
    // Seven bytes are one four-byte word and three single ones. A purely bytewise copy would
    // spread 'a' over the whole buffer, so the expected text depends on the word size.
    CopyBytes(up + 1, up, 7, true);
    EXPECT_STREQ(up, "aabcdddd");
    // Backward, one byte down: the top word "efgh" moves as a whole, then the three lowest
    // single bytes repeat 'e' downwards.
    char down[] = "abcdefgh";
    CopyBytes(down, down + 1, 7, false);
    EXPECT_STREQ(down, "eeeefghh");
}

TEST(ZeroBytes, ClearsExactlyNBytes) {
    char buf[] = "abcdef";
    // 'a' and 'f' on either side of the cleared range show a write that starts too early or runs
    // too far.
    ZeroBytes(buf + 1, 4);
    EXPECT_EQ(std::string(buf, 6), std::string("a\0\0\0\0f", 6));
    ZeroBytes(buf, 0);
    EXPECT_EQ(buf[0], 'a');
}

TEST(SameBytes, ComparesExactlyNBytes) {
    EXPECT_TRUE(SameBytes("abcX", "abcY", 3));
    EXPECT_FALSE(SameBytes("abcX", "abcY", 4)) << "a difference in the last byte counts";
    EXPECT_FALSE(SameBytes("\x80", "\x7F", 1));
    EXPECT_TRUE(SameBytes("x", "y", 0));
    // With n = 0 there is nothing to compare, so even null pointers count as equal.
    EXPECT_TRUE(SameBytes(nullptr, nullptr, 0));
}

}  // namespace
