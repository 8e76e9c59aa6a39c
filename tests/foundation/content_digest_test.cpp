// Tests of the digest of a file's bytes: where the pieces are cut makes no difference, and a
// changed, missing or added byte anywhere does.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/ContentDigest.h"

namespace {

ContentDigest InPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    ContentDigest digest;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        digest.Add(bytes.data() + from, cut - from);
        from = cut;
    }
    digest.Add(bytes.data() + from, bytes.size() - from);
    return digest;
}

std::string Sample(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) {
        bytes += static_cast<char>((i * 131 + 7) % 251);
    }
    return bytes;
}

TEST(ContentDigest, WhereThePiecesAreCutMakesNoDifference) {
    const std::string bytes = Sample(1000);
    const ContentDigest whole = InPieces(bytes, {});
    EXPECT_EQ(whole.Count(), 1000u);
    const std::vector<std::vector<std::size_t>> cuts = {
        {1}, {7, 8, 9}, {31, 32, 33}, {64, 65, 999}, {3, 40, 41, 500, 501, 502, 960}};
    for (const auto& cut : cuts) {
        EXPECT_EQ(InPieces(bytes, cut).Hash(), whole.Hash());
        EXPECT_TRUE(InPieces(bytes, cut) == whole);
    }
}

TEST(ContentDigest, AnyChangedMissingOrAddedByteChangesIt) {
    const std::string bytes = Sample(200);
    const ContentDigest original = InPieces(bytes, {});
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{199}}) {
        SCOPED_TRACE(at);
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_FALSE(InPieces(changed, {}) == original);
        std::string shorter = bytes;
        shorter.erase(at, 1);
        EXPECT_FALSE(InPieces(shorter, {}) == original);
    }
    // Trailing zero bytes count, though the last block is padded with zeros.
    EXPECT_NE(InPieces(bytes + std::string(1, '\0'), {}).Hash(), original.Hash());
    EXPECT_NE(InPieces(std::string(5, '\0'), {}).Hash(), InPieces(std::string(6, '\0'), {}).Hash());
}

}  // namespace
