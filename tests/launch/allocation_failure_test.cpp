// Memory that runs out while the files are loaded: every allocation of a load is made to fail in
// turn, and each time the load ends with the message of the file being read (after the message of
// its line, where the line has one), without an abort, and without losing any memory.
//
// The program's operator new is replaced here by one that counts the allocations and the blocks
// still held and fails one chosen allocation; it behaves as the usual one until a test arms it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "launch/Zagruzka.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

bool counting = false;
std::int64_t allocations = 0;  // counted while counting is on
std::int64_t failAt = 0;       // the counted allocation that fails; 0: none
std::int64_t held = 0;         // blocks allocated and not yet freed, all of them

// True when this allocation is the one chosen to fail.
bool ChosenToFail() {
    return counting && ++allocations == failAt;
}

void* Allocate(std::size_t n) {
    void* block = std::malloc(n != 0 ? n : 1);
    if (block != nullptr) {
        ++held;
    }
    return block;
}

void Free(void* block) {
    if (block != nullptr) {
        --held;
        std::free(block);
    }
}

void* AllocateOrThrow(std::size_t n) {
    if (ChosenToFail()) {
        throw std::bad_alloc();
    }
    void* block = Allocate(n);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* AllocateOrNull(std::size_t n) noexcept {
    return ChosenToFail() ? nullptr : Allocate(n);
}

}  // namespace

void* operator new(std::size_t n) {
    return AllocateOrThrow(n);
}
void* operator new[](std::size_t n) {
    return AllocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

namespace {

// A small service with every kind of line: sections at two depths, each kind of parameter with
// limits, a list, a value that breaks no limit, include, exclude and join lines, and captions.
const char* const kTypes =
    "[Main]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring; length <= 64\r\n"
    "Ratio = float; fractionalpartlength <= 2; 0 <= value <= 10\r\n"
    "On = bool\r\n"
    "Mode = enum; fast = 1; safe = 2; slow = 4\r\n"
    "\r\n"
    "[Main.Advanced.Deep]\r\n"
    "Timeout = float; 0 < value <= 60\r\n"
    "Path = ansistring openfolderdialog\r\n";
const char* const kSettings =
    "[Main]\r\n"
    "Port=8080\r\n"
    "Host=example\r\n"
    "Ratio=2.5\r\n"
    "On=1\r\n"
    "Mode=2\r\n"
    "\r\n"
    "[Main.Advanced.Deep]\r\n"
    "Timeout=2.5\r\n"
    "Path=/tmp\r\n"
    "\r\n"
    "[Extra.Section]\r\n";
const char* const kStartUp =
    "[include]\r\n"
    "*\r\n"
    "[exclude]\r\n"
    "Main.On\r\n"
    "[join]\r\n"
    "All = Main.*\r\n";

class AllocationFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        Write("Values.ini", kTypes);
        Write("Parameters.ini", kSettings);
        Write("StartUp.ini", kStartUp);
        Write("Descriptions.ini", "[Main=Основные]\r\nPort=Порт\r\n"_cp);
        settings.typesFile = (folder / "Values.ini").c_str();
        settings.settingsFile = (folder / "Parameters.ini").c_str();
        settings.startUpFile = (folder / "StartUp.ini").c_str();
        settings.renamesFile = (folder / "Descriptions.ini").c_str();
    }
    void TearDown() override {
        counting = false;
        failAt = 0;
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // Loads the files with the allocation number chosen failing (0: none); returns whether the
    // load succeeded and how many allocations it made.
    bool Load(std::int64_t chosen, std::vector<std::string>& reports, std::int64_t& made) {
        testing_shared::ReportRecorder recorder;
        bool loaded = false;
        {
            ReadingState state;
            allocations = 0;
            failAt = chosen;
            counting = true;
            loaded = LoadFiles(state, settings);
            counting = false;
            made = allocations;
        }
        reports = recorder.Texts();
        return loaded;
    }

    testing_shared::ScratchFolder folder{"orvanta_nomemory_"};
    LaunchSettings settings;
};

TEST_F(AllocationFailureTest, EachFailingAllocationFailsTheLoadWithTheMessageOfItsFile) {
    const std::vector<std::string> fileMessages = {
        "Не удаётся считать файл с типами параметров"_cp,
        "Не удаётся считать файл с настройками"_cp,
        "Не удаётся считать файл с параметрами запуска"_cp,
        "Не удаётся считать файл с переименованиями параметров"_cp,
    };
    // A link that a join cannot make is reported and the join goes on with the next group; that
    // failure alone does not stop the file.
    const std::vector<std::string> linkMessages = {
        "Недостаточно памяти, чтобы создать ссылку на параметр"_cp,
        "Недостаточно памяти, чтобы добавить ссылку на параметр"_cp,
    };
    std::vector<std::string> reports;
    std::int64_t total = 0;
    // A first load fills what the program keeps for the whole process, so that from then on a
    // complete load makes the same allocations and leaves as many blocks held as before it.
    ASSERT_TRUE(Load(0, reports, total));
    ASSERT_TRUE(Load(0, reports, total));
    ASSERT_TRUE(reports.empty());
    ASSERT_GT(total, 50);

    std::vector<int> failuresPerFile(fileMessages.size(), 0);
    int linksRefused = 0;
    for (std::int64_t chosen = 1; chosen <= total; ++chosen) {
        SCOPED_TRACE("allocation " + std::to_string(chosen) + " of " + std::to_string(total));
        // What a complete load left behind, the test's own records included.
        const std::int64_t heldBefore = held;
        std::int64_t made = 0;
        if (Load(chosen, reports, made)) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_TRUE(reports[0] == linkMessages[0] || reports[0] == linkMessages[1])
                << platform::Cp1251ToUtf8(reports[0]);
            ++linksRefused;
        } else if (chosen == 1) {
            // The root group itself: the load ends without a message.
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_FALSE(reports.empty());
            bool known = false;
            for (std::size_t f = 0; f < fileMessages.size(); ++f) {
                if (reports.back() == fileMessages[f]) {
                    ++failuresPerFile[f];
                    known = true;
                }
            }
            EXPECT_TRUE(known) << platform::Cp1251ToUtf8(reports.back());
        }
        // A complete load afterwards leaves exactly what a complete load leaves: nothing of
        // the failed one was lost.
        std::int64_t unused = 0;
        ASSERT_TRUE(Load(0, reports, unused));
        EXPECT_EQ(held, heldBefore);
    }
    EXPECT_GT(linksRefused, 0);
    // Every file had allocations that failed.
    for (std::size_t f = 0; f < fileMessages.size(); ++f) {
        EXPECT_GT(failuresPerFile[f], 0) << platform::Cp1251ToUtf8(fileMessages[f]);
    }
}

}  // namespace
