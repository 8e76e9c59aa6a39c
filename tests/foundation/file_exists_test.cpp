// Tests of FileExists: only a file that can really be opened for reading counts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Operaciisfaylamiipapkami.h"
#include "platform/Codepage.h"
#include "shared/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class FileExistsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        // Open to every user, so that a child running as another user reaches the files.
        ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
    }

    // The 1251 name of an entry of the folder; the file system holds it in UTF-8.
    std::string Name(const char* name1251) const { return folder_ / name1251; }
    void Write(const char* name1251) const {
        std::ofstream(platform::Cp1251ToUtf8(Name(name1251)), std::ios::binary) << "x=1\n";
    }

    testing_shared::ScratchFolder folder_{"orvanta-exists-"};
};

TEST_F(FileExistsTest, OnlyAReadableFileExists) {
    Write("set.ini");
    Write("Настройки.ini"_cp);
    fs::create_directory(folder_ / "folder.ini");
    struct Case {
        const char* what;
        std::string name;
        bool exists;
    };
    const Case cases[] = {
        {"a file", Name("set.ini"), true},
        {"a file with a Cyrillic name given in 1251", Name("Настройки.ini"_cp), true},
        {"the same name given in UTF-8 is another name", Name("Настройки.ini"), false},
        {"a folder", Name("folder.ini"), false},
        {"a missing file", Name("missing.ini"), false},
        {"a name below a file", Name("set.ini/x"), false},
        {"the empty name", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileExists(c.name.c_str()), c.exists);
    }
    EXPECT_FALSE(FileExists(nullptr));
}

// The test runs where root may read anything, so the child that asks drops to the unprivileged
// user "nobody" when it starts as root.
TEST_F(FileExistsTest, AFileThatMayNotBeReadDoesNotExist) {
    Write("secret.ini");
    const std::string name = Name("secret.ini");
    ASSERT_EQ(chmod(name.c_str(), 0200), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        _exit(FileExists(name.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
