// Tests of the lock on a settings file while saves by rename replace the file that is waited on.

#include "files/SettingsLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shared/ScratchFolder.h"

namespace {

// Another process saves by rename over and over, each time locking its new file before it lets
// the previous one go, as saves that follow each other closely do. The waiter finds the name
// moved on after every wake-up, far more often than any fixed number of tries, and must still end
// up holding the lock of the file that the name leads to, never go on without one.
TEST(SettingsLock, AWaiterOutlastsEverySaveThatMovesTheNameOn) {
    constexpr int kMoves = 200;
    const testing_shared::ScratchFolder folder("orvanta_lock_");
    ASSERT_FALSE(folder.Path().empty());
    const std::string name = folder / "Parameters.ini";
    const std::string fresh = folder / "Parameters.ini.new";
    std::fclose(std::fopen(name.c_str(), "w"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t mover = fork();
    ASSERT_GE(mover, 0);
    if (mover == 0) {
        int held = open(name.c_str(), O_RDONLY);
        if (held < 0 || flock(held, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) {
            _exit(1);
        }
        // Time for the waiter to block on the file held.
        usleep(20000);
        for (int i = 0; i < kMoves; ++i) {
            const int next = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (next < 0 || flock(next, LOCK_EX | LOCK_NB) != 0 ||
                rename(fresh.c_str(), name.c_str()) != 0) {
                _exit(1);
            }
            close(held);
            held = next;
            usleep(2000);
        }
        close(held);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    const SettingsLock lock =
        SettingsLock::Take(TAnsiString(name.c_str()), platform::LockKind::Exclusive);
    int status = 0;
    ASSERT_EQ(waitpid(mover, &status, 0), mover);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the mover failed";
    ASSERT_TRUE(lock.Held()) << "the waiter gave up and would save without the lock";
    struct stat named {};
    ASSERT_EQ(stat(name.c_str(), &named), 0);
    ASSERT_TRUE(lock.Identity().has_value());
    EXPECT_EQ(lock.Identity()->inode, named.st_ino);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
