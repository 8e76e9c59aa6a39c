#include "foundation/Ttekstoviyfayl.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// A text holds fewer than 2^32 bytes, its NUL included.
constexpr std::uint64_t kLongestLine = UINT32_MAX;

constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

// The first LF, CR or NUL among [from, end), or end: the bytes at which a line ends or loses a
// byte. Sixteen bytes are looked at in one step where the processor allows.
const char* NextSpecialByte(const char* from, const char* end) {
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    while (end - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, nul));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        }
        from += 16;
    }
#endif
    for (; from < end; ++from) {
        if (*from == '\n' || *from == '\r' || *from == '\0') {
            return from;
        }
    }
    return end;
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
    handle = platform::OpenForReading(fileName.Data()).Value();
    return IsOpen();
}

bool TTekstoviyFayl::OpenAndSize(std::uint64_t& size) {
    if (!sized) {
        // A file left open by a read stands at its end; the next Read needs it from the start.
        Close();
        const platform::Result<std::uint64_t> fileSize =
            Open() ? platform::FileSize(handle) : platform::Result<std::uint64_t>::Failure(EBADF);
        if (!fileSize) {
            Close();
            size = 0;
            return false;
        }
        openedSize = *fileSize;
        sized = true;
    }
    size = openedSize;
    return true;
}

void TTekstoviyFayl::Close() {
    sized = false;
    if (IsOpen()) {
        (void)platform::CloseFile(handle);  // read only: its close has nothing to report
        handle = platform::kInvalidFile;
    }
}

bool TTekstoviyFayl::Read() {
    if (lineHandler == nullptr) {
        return false;
    }
    std::uint64_t size = 0;
    if (sized) {
        size = openedSize;
        sized = false;
    } else {
        Close();
        if (!Open()) {
            return false;
        }
        const platform::Result<std::uint64_t> fileSize = platform::FileSize(handle);
        if (!fileSize) {
            Close();
            return false;
        }
        size = *fileSize;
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
    // One text for each capacity that a line of up to kReusedLength bytes gets, holding the last
    // line of that capacity: when the handler kept no copy of it, the next line of the same
    // capacity takes its bytes in place of a new buffer. Lines of a file vary in length (a
    // section, a key, a declaration of each kind), so one text for all would seldom fit; an
    // empty line needs no buffer at all. Longer lines share the last slot.
    constexpr std::uint32_t kReusedLength = 256;
    constexpr std::uint32_t kTextStep = 16;  // the capacity step of a text's buffer
    TAnsiString recent[kReusedLength / kTextStep + 1];
    // Hands over the line that consists of pending and then the length bytes at start. False when
    // the line is too long for a text or the handler stops the reading.
    const auto deliver = [&](const char* start, std::uint32_t length) {
        if (pending.empty()) {
            if (length == 0) {
                return lineHandler(TAnsiString(), this, context);
            }
            TAnsiString& text =
                recent[length < kReusedLength ? length / kTextStep : kReusedLength / kTextStep];
            if (!text.Reuse(start, length)) {
                text = TAnsiString(start, length);
            }
            return lineHandler(text, this, context);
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
        const platform::Result<std::size_t> got = platform::ReadBytes(handle, bytes, chunk);
        if (!got || *got < chunk) {
            Close();
            return false;
        }
        if (digest != nullptr) {
            digest->Add(bytes, chunk);
        }

        // LF and NUL end a line; a CR is dropped wherever it stands. The bytes of the current
        // line that this chunk holds begin at segment; a CR not right before its line end puts
        // them into pending and starts a new segment behind it.
        const char* const end = bytes + chunk;
        const char* segment = bytes;
        // A UTF-8 byte order mark before the first line is no part of it; the first chunk holds
        // the whole mark whenever the file is long enough to have one.
        if (offset == 0 && chunk >= sizeof kByteOrderMark &&
            std::memcmp(bytes, kByteOrderMark, sizeof kByteOrderMark) == 0) {
            segment += sizeof kByteOrderMark;
        }
        const char* at = NextSpecialByte(segment, end);
        while (at < end) {
            if (*at == '\r' && !(at + 1 < end && at[1] == '\n')) {
                const auto length = static_cast<std::uint32_t>(at - segment);
                if (pending.size() + length >= kLongestLine) {
                    Close();
                    return false;
                }
                pending.append(segment, length);
                segment = at + 1;
                at = NextSpecialByte(segment, end);
                continue;
            }
            if (!deliver(segment, static_cast<std::uint32_t>(at - segment))) {
                Close();
                return false;
            }
            at += *at == '\r' ? 2 : 1;  // past CR LF, LF or NUL
            segment = at;
            at = NextSpecialByte(segment, end);
        }
        const auto rest = static_cast<std::uint32_t>(end - segment);
        if (pending.size() + rest >= kLongestLine) {
            Close();
            return false;
        }
        pending.append(segment, rest);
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
