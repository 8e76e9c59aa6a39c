// Tests of TTekstoviyFayl: how bytes of a file become lines, how reading stops and starts again,
// and the names that cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/Ttekstoviyfayl.h"
#include "shared/ScratchFolder.h"

namespace {

// What the handler saw: the lines (kept as the texts it was given), the reader and context
// pointers of every call, and the line number at which it answers false (0: never).
struct Recorder {
    std::vector<TAnsiString> lines;
    std::vector<TTekstoviyFayl*> readers;
    std::vector<void*> contexts;
    std::size_t stopAt = 0;
};

bool RecordLine(TAnsiString line, TTekstoviyFayl* reader, void* context) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->lines.push_back(line);
    recorder->readers.push_back(reader);
    recorder->contexts.push_back(context);
    return recorder->lines.size() != recorder->stopAt;
}

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

std::vector<std::string> Texts(const Recorder& recorder) {
    std::vector<std::string> out;
    for (const TAnsiString& line : recorder.lines) {
        out.push_back(Bytes(line));
    }
    return out;
}

class TextFileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    // Writes the bytes to a file of the temporary folder and returns its name.
    std::string Write(const std::string& bytes, const std::string& name = "input.txt") {
        const std::string path = folder / name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            std::fclose(file);
        }
        return path;
    }

    // Reads the file with a recording handler; returns Read's result.
    static bool ReadAll(const std::string& path, Recorder& recorder) {
        TTekstoviyFayl reader(path.c_str());
        reader.SetLineHandler(RecordLine, &recorder);
        return reader.Read();
    }

    testing_shared::ScratchFolder folder{"orvanta_reader_"};
};

TEST_F(TextFileReaderTest, SplitsBytesIntoLines) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF ends a line like LF", std::string("a\r\nb\r\n"), {"a", "b"}},
        {"CR alone does not end a line and is dropped", std::string("a\r\rb\n"), {"ab"}},
        {"two LF bytes are two empty lines", std::string("\n\n"), {"", ""}},
        {"empty lines between texts are delivered", std::string("a\n\nb\n"), {"a", "", "b"}},
        {"NUL ends a line like LF", std::string("a\0b\n", 4), {"a", "b"}},
        {"NUL right after a NUL is an empty line", std::string("x\0\0", 3), {"x", ""}},
        {"a last line without a line end is delivered", std::string("a\nb"), {"a", "b"}},
        {"a single unterminated line is delivered", std::string("only"), {"only"}},
        {"a final LF adds no empty line", std::string("a\n"), {"a"}},
        {"a final CR after the last line end adds no line", std::string("a\n\r"), {"a"}},
        {"an unterminated line loses its trailing CR", std::string("a\r"), {"a"}},
        {"a file of one CR has no line", std::string("\r"), {}},
        {"CR LF alone is one empty line", std::string("\r\n"), {""}},
        {"spaces and tabs are kept", std::string(" a\t \n"), {" a\t "}},
        {"1251 bytes pass unchanged", std::string("\xC0\xE1\xE2=\xFF\n"), {"\xC0\xE1\xE2=\xFF"}},
        {"a byte order mark before the first line is skipped",
         std::string("\xEF\xBB\xBF[A]\r\nk=1\r\n"),
         {"[A]", "k=1"}},
        {"a byte order mark before an empty first line leaves the line",
         std::string("\xEF\xBB\xBF\r\nx"),
         {"", "x"}},
        {"a file of only a byte order mark has no line", std::string("\xEF\xBB\xBF"), {}},
        {"a byte order mark alone in a line of its own is skipped",
         std::string("\xEF\xBB\xBF\n"),
         {""}},
        {"only the first of two byte order marks is skipped",
         std::string("\xEF\xBB\xBF\xEF\xBB\xBF"
                     "a"),
         {"\xEF\xBB\xBF"
          "a"}},
        {"a byte order mark after the start is text",
         std::string("a\n\xEF\xBB\xBF"
                     "b"),
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
        {"a cut byte order mark is text",
         std::string("\xEF\xBB"
                     "a"),
         {"\xEF\xBB"
          "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        EXPECT_TRUE(ReadAll(Write(c.bytes), recorder));
        EXPECT_EQ(Texts(recorder), c.lines);
    }
}

TEST_F(TextFileReaderTest, EmptyFileIsReadWithoutCallingTheHandler) {
    const std::string path = Write("");
    Recorder recorder;
    TTekstoviyFayl reader(path.c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    EXPECT_TRUE(reader.Read());
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(TextFileReaderTest, LongLinesAreDeliveredWholeInOneCall) {
    std::string line(10000, 'x');
    for (std::size_t i = 0; i < line.size(); i += 97) {
        line[i] = static_cast<char>('a' + i % 26);  // a pattern, so a misplaced piece shows
    }
    for (const char* end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(std::string("line end of ") + std::to_string(std::strlen(end)) + " bytes");
        Recorder recorder;
        EXPECT_TRUE(ReadAll(Write(line + end + (*end ? "next\n" : "")), recorder));
        ASSERT_FALSE(recorder.lines.empty());
        EXPECT_EQ(Bytes(recorder.lines[0]), line);
        EXPECT_EQ(recorder.lines.size(), *end ? 2u : 1u);
    }
}

// The file is read in chunks: line ends on either side of the seam and split across it must
// read as anywhere else.
TEST_F(TextFileReaderTest, LineEndsAtTheChunkSeamReadAlike) {
    const std::size_t seam = TTekstoviyFayl::kChunkSize;
    for (std::size_t length = seam - 3; length <= seam + 1; ++length) {
        for (const char* end : {"\r\n", "\n", "\0"}) {
            const std::string endBytes = *end ? std::string(end) : std::string(1, '\0');
            SCOPED_TRACE("first line of " + std::to_string(length) + " bytes, end of " +
                         std::to_string(endBytes.size()) + " bytes");
            const std::string first(length, 'q');
            Recorder recorder;
            EXPECT_TRUE(ReadAll(Write(first + endBytes + "tail" + endBytes), recorder));
            EXPECT_EQ(Texts(recorder), (std::vector<std::string>{first, "tail"}));
        }
    }
}

TEST_F(TextFileReaderTest, AByteOrderMarkIsSkippedOnlyAtTheStartOfTheFile) {
    // At the start of the second chunk the mark is text of the second line; a second Read of the
    // same reader skips the mark at the start again.
    const std::string first(TTekstoviyFayl::kChunkSize - 1, 'q');
    const std::string mark = "\xEF\xBB\xBF";
    const std::string path = Write(mark + first + "\n" + mark + "b");
    Recorder recorder;
    TTekstoviyFayl reader(path.c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE("read " + std::to_string(read));
        recorder.lines.clear();
        EXPECT_TRUE(reader.Read());
        EXPECT_EQ(Texts(recorder), (std::vector<std::string>{first, mark + "b"}));
    }
}

TEST_F(TextFileReaderTest, CrLfSplitExactlyAtTheSeamGivesOneLineEnd) {
    // The CR is the last byte of the first chunk and the LF the first byte of the second.
    const std::string first(TTekstoviyFayl::kChunkSize - 1, 'w');
    const std::string bytes = first + "\r\n" + "b\r\n";
    ASSERT_EQ(bytes[TTekstoviyFayl::kChunkSize - 1], '\r');
    ASSERT_EQ(bytes[TTekstoviyFayl::kChunkSize], '\n');
    Recorder recorder;
    EXPECT_TRUE(ReadAll(Write(bytes), recorder));
    EXPECT_EQ(Texts(recorder), (std::vector<std::string>{first, "b"}));
}

TEST_F(TextFileReaderTest, FileEndingInLfAtTheSeamHasNoExtraLine) {
    // Exactly one chunk, and one chunk plus a lone LF.
    for (std::size_t length : {TTekstoviyFayl::kChunkSize - 1, TTekstoviyFayl::kChunkSize}) {
        SCOPED_TRACE("file of " + std::to_string(length + 1) + " bytes");
        const std::string line(length, 'z');
        Recorder recorder;
        EXPECT_TRUE(ReadAll(Write(line + "\n"), recorder));
        EXPECT_EQ(Texts(recorder), std::vector<std::string>{line});
    }
}

TEST_F(TextFileReaderTest, ManyLinesOverManyChunksArriveInOrder) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("key" + std::to_string(i) + "=" + std::string(i % 13, 'v'));
        bytes += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    Recorder recorder;
    EXPECT_TRUE(ReadAll(Write(bytes), recorder));
    EXPECT_EQ(Texts(recorder), expected);
}

// The lines as the reader must cut them: CR bytes dropped, LF and NUL end a line, and what
// follows the last line end is one more line when anything does.
std::vector<std::string> ExpectedLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : bytes) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n' || c == '\0') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Files of runs of text of random length, up to many chunks long, joined by every kind of line
// end, with CR bytes scattered inside the runs: each line, however many chunks it spans, arrives
// whole and in order.
TEST_F(TextFileReaderTest, LinesOfAnyLengthArriveAsTheyStandInTheFile) {
    std::mt19937 random(7);
    const std::size_t longest[] = {10, 5000, 40000, 300000};
    for (int file = 0; file < 24; ++file) {
        const std::size_t limit = longest[file % 4];
        std::string bytes;
        while (bytes.size() < 600000 && (limit > 10 || bytes.size() < 2000)) {
            const std::size_t length = random() % (limit + 1);
            for (std::size_t i = 0; i < length; ++i) {
                const unsigned r = random() % 64;
                bytes.push_back(r == 0 ? '\r' : static_cast<char>('a' + (i + bytes.size()) % 26));
            }
            // "" stands for a NUL; a lone CR ends nothing, the runs on both sides join.
            const char* ends[] = {"\n", "\r\n", "", "\r"};
            const std::string end = ends[random() % 4];
            bytes += end.empty() ? std::string(1, '\0') : end;
        }
        if (file % 3 == 0) {
            bytes += std::string(limit / 2 + 1, 'e');  // a last line without an end
        }
        SCOPED_TRACE("file " + std::to_string(file) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        Recorder recorder;
        EXPECT_TRUE(ReadAll(Write(bytes), recorder));
        EXPECT_EQ(Texts(recorder), ExpectedLines(bytes));
    }
}

TEST_F(TextFileReaderTest, HandlerGetsTheReaderAndContextUnchanged) {
    const std::string path = Write("1\n2\n");
    Recorder recorder;
    TTekstoviyFayl reader(path.c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    EXPECT_TRUE(reader.Read());
    ASSERT_EQ(recorder.lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(recorder.readers[i], &reader);
        EXPECT_EQ(recorder.contexts[i], &recorder);
    }
}

TEST_F(TextFileReaderTest, HandlerAnsweringFalseStopsTheReading) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"the stop comes at an ended line", "1\n2\n3\n"},
        {"the stop comes at the unterminated last line", "1\n2"},
        {"the stop comes in a later chunk", std::string(5000, 'a') + "\n2\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.bytes);
        Recorder recorder;
        recorder.stopAt = 2;
        TTekstoviyFayl reader(path.c_str());
        reader.SetLineHandler(RecordLine, &recorder);
        EXPECT_FALSE(reader.Read());
        ASSERT_EQ(recorder.lines.size(), 2u);
        EXPECT_EQ(Bytes(recorder.lines[1]), "2");
        EXPECT_FALSE(reader.IsOpen());
    }
}

TEST_F(TextFileReaderTest, ReadAgainStartsFromTheBeginning) {
    const std::string path = Write("a\nb\n");
    Recorder recorder;
    TTekstoviyFayl reader(path.c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    EXPECT_TRUE(reader.Read());
    EXPECT_TRUE(reader.IsOpen());  // a successful read of a non-empty file leaves it open
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(Texts(recorder), (std::vector<std::string>{"a", "b", "a", "b"}));

    // The next read opens the file anew, so it sees what the file holds now.
    Write("c\n");
    recorder.lines.clear();
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(Texts(recorder), std::vector<std::string>{"c"});

    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
}

// A file sized for its read is read through the handle that sized it: a file put under its
// name in between is not what that read sees, the next read's is.
TEST_F(TextFileReaderTest, AFileSizedForItsReadIsReadWithoutASecondOpen) {
    const std::string path = Write("a\nb\n");
    Recorder recorder;
    TTekstoviyFayl reader(path.c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    std::uint64_t size = 0;
    EXPECT_TRUE(reader.OpenAndSize(size));
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(reader.IsOpen());

    const std::string other = Write("other line\n", "other.txt");
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_TRUE(reader.OpenAndSize(size));
    EXPECT_EQ(size, 4u);  // asked again before the read: the file opened first
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(Texts(recorder), (std::vector<std::string>{"a", "b"}));

    recorder.lines.clear();
    EXPECT_TRUE(reader.OpenAndSize(size));
    EXPECT_EQ(size, 11u);
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(Texts(recorder), std::vector<std::string>{"other line"});

    // Closed after sizing, the next read opens the name itself.
    recorder.lines.clear();
    EXPECT_TRUE(reader.OpenAndSize(size));
    reader.Close();
    Write("c\n");
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(Texts(recorder), std::vector<std::string>{"c"});
}

TEST_F(TextFileReaderTest, AFileThatCannotBeSizedGivesZeroAndFailsToRead) {
    Recorder recorder;
    TTekstoviyFayl reader((folder / "missing.txt").c_str());
    reader.SetLineHandler(RecordLine, &recorder);
    std::uint64_t size = 7;
    EXPECT_FALSE(reader.OpenAndSize(size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Read());
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(TextFileReaderTest, OpenAndClose) {
    const std::string path = Write("a\n");
    TTekstoviyFayl reader(path.c_str());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Open());
    EXPECT_TRUE(reader.Open());  // already open
    EXPECT_TRUE(reader.IsOpen());
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    reader.Close();  // closing a closed reader does nothing
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(Bytes(reader.FileName()), path);
}

TEST_F(TextFileReaderTest, WithoutHandlerReadFailsAndLeavesTheFileAlone) {
    const std::string path = Write("a\n");
    TTekstoviyFayl reader(path.c_str());
    EXPECT_FALSE(reader.Read());
    EXPECT_FALSE(reader.IsOpen());
    Recorder recorder;
    reader.SetLineHandler(nullptr, &recorder);
    EXPECT_FALSE(reader.Read());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(TextFileReaderTest, NamesThatCannotBeReadFail) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"a missing file", folder / "missing.txt"},
        {"an empty name", ""},
        {"a folder", folder.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TTekstoviyFayl reader(c.path.c_str());
        reader.SetLineHandler(RecordLine, &recorder);
        EXPECT_FALSE(reader.Open());
        EXPECT_FALSE(reader.Read());
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_TRUE(recorder.lines.empty());
    }
}

}  // namespace
