#pragma once
// Runs a piece of a test on a thread with a small stack, so that code which must not grow the
// stack with the size of its input (a walk of a deep tree) fails with a crash if it does, at an
// input small enough for a test.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testing_shared {

// 512 KiB: room for the frames of the walks and of the checks around them, also with the
// sanitizers' larger frames, but far less than a walk that calls itself once per level needs
// for tens of thousands of levels.
inline constexpr std::size_t kSmallStack = 512 * 1024;

inline void RunOnSmallStack(const std::function<void()>& body,
                            std::size_t stackBytes = kSmallStack) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const int created =
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace testing_shared
