// A scoped change of a variable: the value holds inside the scope, and the previous one comes
// back however the scope ends, also when scopes nest.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/ScopedValue.h"

namespace {

TEST(ScopedValue, ThePreviousValueComesBackAtTheEndOfTheScope) {
    bool flag = true;
    {
        const ScopedValue<bool> off(flag, false);
        EXPECT_FALSE(flag);
        {
            const ScopedValue<bool> on(flag, true);
            EXPECT_TRUE(flag);
        }
        EXPECT_FALSE(flag);
    }
    EXPECT_TRUE(flag);
}

TEST(ScopedValue, AnExceptionRestoresTheValueToo) {
    std::string text = "before";
    EXPECT_THROW(
        {
            const ScopedValue<std::string> during(text, "during");
            EXPECT_EQ(text, "during");
            throw std::runtime_error("out");
        },
        std::runtime_error);
    EXPECT_EQ(text, "before");
}

}  // namespace
