#include "platform/Result.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Files.h"

namespace {

// A failure must never read as success, whatever the system left in errno, and a failed open
// keeps no handle that its caller could mistake for an open file.
TEST(ResultTest, AFailureNeverReadsAsSuccessAndHoldsItsPlaceholder) {
    EXPECT_TRUE(platform::Status());
    EXPECT_EQ(platform::Status().Error(), 0);
    EXPECT_EQ(platform::Status::Failure(EEXIST).Error(), EEXIST);
    EXPECT_FALSE(platform::Status::Failure(0));
    EXPECT_EQ(platform::Status::Failure(0).Error(), EIO);
    errno = 0;
    EXPECT_FALSE(platform::Status::FromErrno());

    const platform::FileResult opened =
        platform::FileResult::Failure(ENOENT, platform::kInvalidFile);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.Error(), ENOENT);
    EXPECT_EQ(*opened, platform::kInvalidFile);
    EXPECT_EQ(opened.AsStatus().Error(), ENOENT);
    const platform::FileResult succeeded = 7;
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(*succeeded, 7);
}

}  // namespace
