// The text file reader. The input is the file. The lines it delivers must be those of a plain
// model: every CR dropped, lines ended by LF or NUL, the bytes after the last line end one more
// line when there are any. A second read delivers them again, and a handler that refuses a line
// stops the reading right there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/Tansistring.h"
#include "foundation/Ttekstoviyfayl.h"

namespace {

// The context that Collect fills: lines grows in the order of delivery, so size() - 1 is the index
// of the line just stored. No index reaches SIZE_MAX, so by default no line is refused.
struct Collected {
    std::vector<std::string> lines;
    std::size_t refuse = SIZE_MAX;  // the index of the line the handler refuses
};

// Stores the line before judging it, so a refused line is itself among the collected ones: with
// refuse 2 the third call returns false and leaves three lines.
bool Collect(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    auto* collected = static_cast<Collected*>(context);
    // An empty line gets its string without a call to Data(), so nothing here depends on that
    // pointer when the length is 0.
    collected->lines.emplace_back(line.IsEmpty() ? std::string()
                                                 : std::string(line.Data(), line.Length()));
    return collected->lines.size() - 1 != collected->refuse;
}

// Each LF or NUL ends a line, also an empty one: "a", CR, LF, "b", NUL, LF, "c" gives "a", "b", ""
// and "c".
std::vector<std::string> ModelLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string pending;
    for (const char c : bytes) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n' || c == '\0') {
            lines.push_back(pending);
            pending.clear();
        } else {
            pending += c;
        }
    }
    // A file that ends with LF gets no extra empty line, and a lone CR at the end adds none
    // either, as it never enters pending.
    if (!pending.empty()) {
        lines.push_back(pending);
    }
    return lines;
}

// Lists the first 20 lines, numbered from 1. With 25 lines the last row says 25, the total and not
// the number left out.
std::string Describe(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) {
        out += "    " + std::to_string(i + 1) + ": " + fuzz::Readable(lines[i]) + "\n";
    }
    if (lines.size() > 20) {
        out += "    ... " + std::to_string(lines.size()) + " lines\n";
    }
    return out;
}

void ExpectLines(const char* what, const std::vector<std::string>& got,
                 const std::vector<std::string>& expected) {
    if (got != expected) {
        fuzz::Broken(std::string(what) + " delivers other lines than the file holds",
                     std::string(what) + " delivers other lines than the file holds",
                     "  delivered:\n" + Describe(got) + "  expected:\n" + Describe(expected));
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string name = fuzz::FreshFolder() + "/Text.ini";
    fuzz::WriteBytes(name, bytes);
    const std::vector<std::string> expected = ModelLines(bytes);

    Collected collected;
    TTekstoviyFayl reader(name.c_str());
    reader.SetLineHandler(Collect, &collected);
    for (const char* what : {"a read", "a second read"}) {
        // The handler only appends, so without this the second pass would hold the lines of both
        // reads.
        collected.lines.clear();
        if (!reader.Read()) {
            fuzz::Broken(std::string(what) + " of a readable file fails",
                         std::string(what) + " of a readable file fails", "");
        }
        ExpectLines(what, collected.lines, expected);
        // This asks about bytes and not about lines: a file holding a single CR delivers no line,
        // yet must be left open.
        if (reader.IsOpen() != !bytes.empty()) {
            fuzz::Broken("a successful read leaves the file open only when it is not empty",
                         "a successful read leaves the file open only when it is not empty", "");
        }
    }

    // Without a line the handler is never called and has nothing to refuse; the range built below
    // would also run past the end of expected.
    if (expected.empty()) {
        return;
    }
    Collected refusing;
    // The middle line: of five lines index 2, of a single line index 0. For a list that is not
    // empty, half the count is always a valid index.
    refusing.refuse = expected.size() / 2;
    TTekstoviyFayl stopped(name.c_str());
    stopped.SetLineHandler(Collect, &refusing);
    if (stopped.Read() || stopped.IsOpen()) {
        fuzz::Broken("a refused line does not end the reading with the file closed",
                     "a refused line does not end the reading with the file closed", "");
    }
    // The refused line belongs to the expected ones, hence the + 1: five lines with index 2
    // refused must deliver the first three.
    ExpectLines(
        "a read stopped by its handler", refusing.lines,
        std::vector<std::string>(
            expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(refusing.refuse + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunInput(data, size, Body);
}
