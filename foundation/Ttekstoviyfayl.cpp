#include "foundation/Ttekstoviyfayl.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// A text holds fewer than 2^32 bytes, its NUL included.
constexpr std::uint64_t kLongestLine = UINT32_MAX;

// Removes every CR from bytes[0, n) by moving the runs between them down; returns the new count.
// The runs are found with memchr rather than byte by byte: a file with CR LF line ends has a CR
// on every line, and the scan is most of the work of reading.
std::uint32_t DropCarriageReturns(char* bytes, std::uint32_t n) {
    char* const end = bytes + n;
    auto* write = static_cast<char*>(std::memchr(bytes, '\r', n));
    if (write == nullptr) {
        return n;
    }
    const char* read = write + 1;
    while (read < end) {
        const auto* next = static_cast<const char*>(std::memchr(read, '\r', end - read));
        const char* runEnd = next != nullptr ? next : end;
        std::memmove(write, read, runEnd - read);
        write += runEnd - read;
        read = runEnd + 1;
    }
    return static_cast<std::uint32_t>(write - bytes);
}

// Index of the first line end (LF or NUL) among bytes[from, n), or n when there is none.
std::uint32_t NextLineEnd(const char* bytes, std::uint32_t from, std::uint32_t n) {
    if (from >= n) {
        return n;
    }
    const void* lf = std::memchr(bytes + from, '\n', n - from);
    const std::uint32_t limit =
        lf != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(lf) - bytes) : n;
    return from + static_cast<std::uint32_t>(strnlen(bytes + from, limit - from));
}

}  // namespace

TTekstoviyFayl::TTekstoviyFayl(const TAnsiString& name) : fileName(name) {}

TTekstoviyFayl::~TTekstoviyFayl() {
    Close();
}

void TTekstoviyFayl::SetLineHandler(TLineHandler handler, void* handlerContext) {
    lineHandler = handler;
    context = handlerContext;
}

bool TTekstoviyFayl::Open() {
    if (IsOpen()) {
        return true;
    }
    handle = platform::OpenForReading(fileName.Data());
    return IsOpen();
}

void TTekstoviyFayl::Close() {
    if (IsOpen()) {
        platform::CloseFile(handle);
        handle = platform::kInvalidFile;
    }
}

bool TTekstoviyFayl::Read() {
    if (lineHandler == nullptr) {
        return false;
    }
    Close();
    if (!Open()) {
        return false;
    }
    std::uint64_t size = 0;
    if (!platform::FileSize(handle, size)) {
        Close();
        return false;
    }
    if (size == 0) {
        Close();
        return true;
    }

    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    char* const bytes = buffer.get();
    bytes[kChunkSize] = '\0';

    // The start of a line whose end has not been read yet. It grows by doubling, so that a line
    // that spans many chunks costs time in proportion to its length; a line that lies within one
    // chunk goes from the buffer into its text directly.
    std::string pending;
    // Hands over the line that consists of pending and then the length bytes at start. False when
    // the line is too long for a text or the handler stops the reading.
    // The text of the previous line: when the handler kept no copy of it and the next line needs
    // a buffer of the same capacity, the next line takes its bytes in place of a new buffer.
    TAnsiString previous;
    const auto deliver = [&](const char* start, std::uint32_t length) {
        if (pending.empty()) {
            if (!previous.Reuse(start, length)) {
                previous = TAnsiString(start, length);
            }
            return lineHandler(previous, this, context);
        }
        if (pending.size() + length >= kLongestLine) {
            return false;
        }
        if (length > 0) {
            pending.append(start, length);
        }
        TAnsiString line(pending.data(), static_cast<std::uint32_t>(pending.size()));
        pending.clear();
        if (pending.capacity() > kBufferSize) {
            pending.shrink_to_fit();  // a long line must not keep its memory for the whole file
        }
        // A text refuses more bytes than the machine has memory.
        return line.Buffer() != nullptr && lineHandler(std::move(line), this, context);
    };
    std::uint64_t offset = 0;
    while (offset < size) {
        const auto chunk =
            static_cast<std::uint32_t>(size - offset < kChunkSize ? size - offset : kChunkSize);
        std::size_t got = 0;
        if (!platform::ReadBytes(handle, bytes, chunk, got) || got < chunk) {
            Close();
            return false;
        }

        const std::uint32_t n = DropCarriageReturns(bytes, chunk);

        // LF and NUL both end a line.
        std::uint32_t start = 0;
        std::uint32_t position = NextLineEnd(bytes, 0, n);
        while (position < n) {
            if (!deliver(bytes + start, position - start)) {
                Close();
                return false;
            }
            start = position + 1;
            position = NextLineEnd(bytes, start, n);
        }
        if (pending.size() + (n - start) >= kLongestLine) {
            Close();
            return false;
        }
        pending.append(bytes + start, n - start);
        offset += chunk;
    }

    // A last line without a line end is still a line; a file that ends with its line end has no
    // extra empty line after it.
    if (!pending.empty() && !deliver(nullptr, 0)) {
        Close();
        return false;
    }
    return true;
}
