#include "foundation/Ttekstoviyfayl.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// Appends len bytes to text. False only when the text cannot grow (the array's size limit).
bool AppendBytes(TAnsiString& text, const char* bytes, std::uint32_t len) {
    if (len == 0) {
        return true;
    }
    const std::uint32_t old = text.Length();
    text.SetLength(static_cast<std::int32_t>(old + len));
    const SAnsiString* buffer = text.Buffer();
    if (buffer == nullptr || buffer->count != old + len + 1) {
        return false;
    }
    std::memcpy(text.CStr() + old, bytes, len);
    return true;
}

// Index of the first NUL among bytes[from, n), or n when there is none.
std::uint32_t NextNul(const char* bytes, std::uint32_t from, std::uint32_t n) {
    const void* found = from < n ? std::memchr(bytes + from, '\0', n - from) : nullptr;
    return found ? static_cast<std::uint32_t>(static_cast<const char*>(found) - bytes) : n;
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

    // The start of a line whose end has not been read yet.
    TAnsiString pending;
    std::uint64_t offset = 0;
    while (offset < size) {
        const auto chunk =
            static_cast<std::uint32_t>(size - offset < kChunkSize ? size - offset : kChunkSize);
        std::size_t got = 0;
        if (!platform::ReadBytes(handle, bytes, chunk, got) || got < chunk) {
            Close();
            return false;
        }

        // Drop every CR by moving the following bytes down.
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < chunk; ++i) {
            if (bytes[i] != '\r') {
                bytes[n++] = bytes[i];
            }
        }
        if (n < chunk) {
            bytes[n] = '\0';
        }
        // LF and NUL both end a line; after this every line end is a NUL.
        for (std::uint32_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n') {
                bytes[i] = '\0';
            }
        }

        std::uint32_t position = NextNul(bytes, 0, n);
        if (!AppendBytes(pending, bytes, position)) {
            Close();
            return false;
        }
        while (position < n) {
            // The handler takes the text itself; pending starts afresh for the next line.
            if (!lineHandler(std::move(pending), this, context)) {
                Close();
                return false;
            }
            pending = TAnsiString();
            const std::uint32_t start = position + 1;
            position = NextNul(bytes, start, n);
            if (!AppendBytes(pending, bytes + start, position - start)) {
                Close();
                return false;
            }
        }
        offset += chunk;
    }

    // A last line without a line end is still a line; a file that ends with its line end has no
    // extra empty line after it.
    if (!pending.IsEmpty() && !lineHandler(pending, this, context)) {
        Close();
        return false;
    }
    return true;
}
