// Two processes save one settings file over and over while this one reads it, through the
// session as the editor loads it and as raw bytes: once for a file that the save replaces by a
// rename, once for one with a second hard link, which the save writes in place. No load may see a
// missing, empty or partial file; neither may a raw read of a file replaced by renames.
//
// ORVANTA_STRESS_SECONDS=<n> makes the savers go on for n seconds instead of a few rounds.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "session/EditingSession.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = EditingSession::SaveOutcome;

constexpr int kRounds = 200;
// Raw reads, which are quick, between two loads.
constexpr int kRawReadsPerLoad = 10;
// Keys between the two savers' keys, so that the file takes many writes and a cut anywhere
// loses one of them.
constexpr int kPadKeys = 3000;
// The savers count up from here, so that a key missing from a cut file (which loads as 0) shows.
constexpr int kFirstRound = 1000;

std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data());
}

std::string PadValue(int key) {
    return "value of key " + std::to_string(key) + " that pads the file out to many writes";
}

int StressSeconds() {
    const char* seconds = getenv("ORVANTA_STRESS_SECONDS");
    return seconds != nullptr ? std::atoi(seconds) : 0;
}

// What the reader saw.
struct Reads {
    long total = 0;
    long missing = 0;
    long empty = 0;
    long partial = 0;  // bytes that are no complete version: cut short or mixed
};

std::ostream& operator<<(std::ostream& out, const Reads& r) {
    return out << r.total << " reads: " << r.missing << " missing, " << r.empty << " empty, "
               << r.partial << " partial";
}

class SaversAndReader : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        std::string types = "[A]\r\nRound = int\r\n\r\n[Pad]\r\n";
        std::string values = "[A]\r\nRound=" + std::to_string(kFirstRound) + "\r\n\r\n[Pad]\r\n";
        for (int k = 0; k < kPadKeys; ++k) {
            types += "Key" + std::to_string(k) + " = ansistring\r\n";
            values += "Key" + std::to_string(k) + "=" + PadValue(k) + "\r\n";
        }
        types += "\r\n[Z]\r\nRound = int\r\n";
        values += "\r\n[Z]\r\nRound=" + std::to_string(kFirstRound) + "\r\n";
        Write("Values.ini", types);
        Write("Parameters.ini", values);
        Write("StartUp.ini", "[include]\r\n*\r\n");
        settings.typesFile = (folder / "Values.ini").c_str();
        settings.settingsFile = (folder / "Parameters.ini").c_str();
        settings.startUpFile = (folder / "StartUp.ini").c_str();
        // The writer's own form of the file is the template of every complete version.
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        ASSERT_EQ(session.Save(), Outcome::Saved);
        shape = Read("Parameters.ini");
        ASSERT_EQ(Version(kFirstRound, kFirstRound), shape) << "the writer's form is not known";
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string RoundLine(const char* section, int round) {
        return std::string("[") + section + "]\r\nRound=" + std::to_string(round) + "\r\n";
    }
    // The complete file with the savers' keys at a and z.
    std::string Version(int a, int z) const {
        std::string text = shape;
        for (const auto& [section, round] : {std::pair{"A", a}, std::pair{"Z", z}}) {
            const std::string first = RoundLine(section, kFirstRound);
            const std::size_t at = text.find(first);
            if (at == std::string::npos) {
                return {};
            }
            text.replace(at, first.size(), RoundLine(section, round));
        }
        return text;
    }
    // The round in bytes after "[section]\r\nRound=", or -1.
    static int RoundIn(const std::string& bytes, const char* section) {
        const std::string start = std::string("[") + section + "]\r\nRound=";
        const std::size_t at = bytes.find(start);
        if (at == std::string::npos) {
            return -1;
        }
        const std::size_t digits = at + start.size();
        const std::size_t end = bytes.find("\r\n", digits);
        if (end == std::string::npos || end == digits || end - digits > 9) {
            return -1;
        }
        const std::string number = bytes.substr(digits, end - digits);
        return number.find_first_not_of("0123456789") == std::string::npos ? std::stoi(number) : -1;
    }

    static TParametrIniFayla* Parameter(EditingSession& session, const char* path,
                                        const std::string& name) {
        TAnsiString rest = path;
        TGruppaParametrov* group = FindGroupByPath(session.Root(), rest);
        return group != nullptr && rest.IsEmpty() ? FindParameter(group, name.c_str()) : nullptr;
    }

    // Ends a saver's process with code, what was reported on stderr.
    [[noreturn]] void Fail(int code) const {
        std::cerr << "saver " << getpid() << " ends with " << code << ":" << recorder.Readable()
                  << std::endl;
        _exit(code);
    }

    // Saves round after round, each round with its own value of key Round in section; ends the
    // process: 0 when every save succeeded, else as Race says.
    [[noreturn]] void Saver(const char* section, int seconds) const {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        for (int round = kFirstRound + 1;
             seconds > 0 ? Clock::now() < end : round <= kFirstRound + kRounds; ++round) {
            EditingSession session(settings);
            if (!session.Load()) {
                Fail(1);
            }
            if (!session.Collect(Parameter(session, section, "Round"),
                                 std::to_string(round).c_str())) {
                Fail(2);
            }
            const Outcome saved = session.Save();
            // Only this saver changes its row: a conflict there means that a save of the other
            // one put back an older value of it.
            for (const EditingSession::Conflict& conflict : session.Conflicts()) {
                std::cerr << "saver of " << section << ", round " << round << ": mine "
                          << Str(conflict.mine) << ", in the file " << Str(conflict.theirs)
                          << std::endl;
            }
            if (saved != Outcome::Saved) {
                Fail(10 + static_cast<int>(saved));
            }
        }
        _exit(0);
    }

    // A raw read with plain read calls, no lock taken.
    void ReadRaw(Reads& reads) const {
        ++reads.total;
        const int fd = open((folder / "Parameters.ini").c_str(), O_RDONLY);
        if (fd < 0) {
            ++(errno == ENOENT ? reads.missing : reads.partial);
            return;
        }
        std::string bytes;
        char chunk[65536];
        for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
            if (got < 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        close(fd);
        if (bytes.empty()) {
            ++reads.empty;
        } else if (bytes != Version(RoundIn(bytes, "A"), RoundIn(bytes, "Z"))) {
            ++reads.partial;
        }
    }

    // A load as the editor makes it: it must succeed without a message, with every key of a
    // complete version.
    void Load(Reads& reads) {
        ++reads.total;
        recorder.Clear();
        EditingSession session(settings);
        if (!session.Load() || !recorder.Reports().empty()) {
            ++(std::filesystem::exists(folder / "Parameters.ini") ? reads.partial : reads.missing);
            return;
        }
        bool whole = true;
        for (const char* section : {"A", "Z"}) {
            TParametrIniFayla* round = Parameter(session, section, "Round");
            const int value = round != nullptr ? std::atoi(Str(round->ToText()).c_str()) : -1;
            whole = whole && value >= kFirstRound;
        }
        for (int k = 0; k < kPadKeys && whole; ++k) {
            TParametrIniFayla* key = Parameter(session, "Pad", "Key" + std::to_string(k));
            whole = key != nullptr && Str(key->ToText()) == PadValue(k);
        }
        if (!whole) {
            ++reads.partial;
        }
    }

    // Runs the two savers while reading the file, raw and through the session by turns, until
    // both have ended.
    void Race(Reads& raw, Reads& loads) {
        const int seconds = StressSeconds();
        std::vector<pid_t> savers;
        for (const char* section : {"A", "Z"}) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                Saver(section, seconds);
            }
            savers.push_back(pid);
        }
        for (std::size_t running = savers.size(); running > 0;) {
            for (int i = 0; i < kRawReadsPerLoad; ++i) {
                ReadRaw(raw);
            }
            Load(loads);
            for (pid_t& pid : savers) {
                int status = 0;
                if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;
                    --running;
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        << "a saver ended with " << status << ": 1 a load failed, 2 a value "
                        << "was refused, 10 and up the save's outcome";
                }
            }
        }
        // Merged at every save, neither saver undid the other's rounds.
        const std::string last = Read("Parameters.ini");
        EXPECT_TRUE(last == Version(RoundIn(last, "A"), RoundIn(last, "Z")));
        if (seconds == 0) {
            EXPECT_EQ(RoundIn(last, "A"), kFirstRound + kRounds);
            EXPECT_EQ(RoundIn(last, "Z"), kFirstRound + kRounds);
        }
        EXPECT_GT(loads.total, 0);
    }

    testing_shared::ScratchFolder folder{"orvanta_race_"};
    testing_shared::ReportRecorder recorder;
    LaunchSettings settings;
    std::string shape;
};

// The reader's checks themselves: a file cut short anywhere, two versions of other lengths mixed,
// an empty file and a missing one are each seen by both ways of reading, and a whole file is not.
TEST_F(SaversAndReader, TheReaderTellsEveryIncompleteFile) {
    const std::string whole = Version(kFirstRound + 1, kFirstRound + 2);
    const std::string longer = Version(100 * kFirstRound, kFirstRound + 2);
    const std::size_t half = whole.size() / 2;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut after the first key", whole.substr(0, whole.find("[Pad]"))},
        {"cut in the middle", whole.substr(0, half)},
        {"cut before the last key", whole.substr(0, whole.rfind("[Z]"))},
        {"the start of one version, the end of a longer one",
         whole.substr(0, half) + longer.substr(half)},
        {"empty", ""},
        {"missing", {}},
        {"whole", whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (name == "missing") {
            std::filesystem::remove(folder / "Parameters.ini");
        } else {
            Write("Parameters.ini", c.bytes);
        }
        Reads raw, loads;
        ReadRaw(raw);
        Load(loads);
        EXPECT_EQ(raw.missing, name == "missing" ? 1 : 0);
        EXPECT_EQ(raw.empty, name == "empty" ? 1 : 0);
        EXPECT_EQ(raw.missing + raw.empty + raw.partial, name == "whole" ? 0 : 1);
        EXPECT_EQ(loads.missing + loads.empty + loads.partial, name == "whole" ? 0 : 1);
    }
}

TEST_F(SaversAndReader, AFileReplacedByRenamesIsAlwaysWhole) {
    Reads raw, loads;
    Race(raw, loads);
    std::cout << "[  RACE    ] by rename: raw " << raw << "; through the session " << loads << "\n";
    EXPECT_EQ(raw.missing + raw.empty + raw.partial, 0) << raw;
    EXPECT_EQ(loads.missing + loads.empty + loads.partial, 0) << loads;
}

// The same for a file that only its owner may read: the safety copy of a save by rename, a second
// name of the previous file, then has the mode of a complete copy of a save in place, and a
// load must not take it for one and put its older bytes back over the new file.
TEST_F(SaversAndReader, AFileOnlyItsOwnerMayReadIsAlwaysWhole) {
    ASSERT_EQ(chmod((folder / "Parameters.ini").c_str(), 0600), 0);
    Reads raw, loads;
    Race(raw, loads);
    std::cout << "[  RACE    ] by rename, mode 0600: raw " << raw << "; through the session "
              << loads << "\n";
    EXPECT_EQ(raw.missing + raw.empty + raw.partial, 0) << raw;
    EXPECT_EQ(loads.missing + loads.empty + loads.partial, 0) << loads;
}

TEST_F(SaversAndReader, AFileWrittenInPlaceAlwaysLoadsWhole) {
    ASSERT_EQ(link((folder / "Parameters.ini").c_str(), (folder / "Parameters.ini.link").c_str()),
              0);
    Reads raw, loads;
    Race(raw, loads);
    std::cout << "[  RACE    ] in place: raw " << raw << "; through the session " << loads << "\n";
    // A load takes the lock that a save in place holds from its safety copy until the file is
    // whole again. A raw read takes no lock, and may see the file while it is cut short and
    // written anew: those reads are counted, not refused.
    EXPECT_EQ(loads.missing + loads.empty + loads.partial, 0) << loads;
    EXPECT_TRUE(Read("Parameters.ini.link") == Read("Parameters.ini"));
}

}  // namespace
