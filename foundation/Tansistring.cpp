#include "foundation/Tansistring.h"

#include <algorithm>

#include "platform/Locale.h"
#include "platform/Memory.h"

namespace foundation_detail {

std::uint64_t PhysicalMemoryBytes() {
    static const std::uint64_t bytes = platform::TotalPhysicalMemory();
    return bytes;
}

}  // namespace foundation_detail

TAnsiString::TAnsiString(const char* s) {
    AssignBytes(s);
}

TAnsiString::TAnsiString(const TAnsiString& other) : buffer(other.buffer) {
    if (buffer != nullptr) {
        ++buffer->refCount;
    }
}

TAnsiString& TAnsiString::operator=(const TAnsiString& other) {
    if (this != &other) {
        Release();
        buffer = other.buffer;
        if (buffer != nullptr) {
            ++buffer->refCount;
        }
    }
    return *this;
}

TAnsiString& TAnsiString::operator=(TAnsiString&& other) noexcept {
    if (this != &other) {
        Release();
        buffer = other.buffer;
        other.buffer = nullptr;
    }
    return *this;
}

TAnsiString& TAnsiString::operator=(const char* s) {
    if (buffer != nullptr && s != nullptr && s >= buffer->data &&
        s < buffer->data + buffer->capacity) {
        // The source lies in our own buffer, which the resize below may free.
        TAnsiString copy(s);
        return *this = std::move(copy);
    }
    AssignBytes(s);
    return *this;
}

void TAnsiString::Release() {
    if (buffer == nullptr) {
        return;
    }
    if (buffer->refCount > 0) {
        --buffer->refCount;
    }
    if (buffer->refCount == 0) {
        delete buffer;
    }
    buffer = nullptr;
}

void TAnsiString::AssignBytes(const char* s) {
    if (!MakeUnique()) {
        return;
    }
    std::uint32_t n = s == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(s)) + 1;
    if (n == 1) {
        n = 0;
    }
    if (n == 0) {
        Release();
        return;
    }
    if (buffer == nullptr) {
        buffer = new SAnsiString;
    }
    if (!buffer->Resize(n, false, true, false)) {
        if (buffer->count > 0) {
            buffer->data[0] = '\0';
        }
        return;
    }
    std::memcpy(buffer->data, s, n);
}

bool TAnsiString::MakeUnique() {
    if (buffer == nullptr || buffer->refCount == 1) {
        return true;
    }
    if (buffer->refCount == 0) {
        return false;
    }
    auto* copy = new SAnsiString;
    if (!copy->Assign(*buffer)) {
        delete copy;
        return false;
    }
    --buffer->refCount;
    buffer = copy;
    return true;
}

char* TAnsiString::CStr() {
    if (buffer == nullptr || !MakeUnique()) {
        return buffer ? buffer->data : nullptr;
    }
    if (buffer->count > 0) {
        buffer->data[buffer->count - 1] = '\0';
    }
    return buffer->data;
}

TAnsiString& TAnsiString::SetLength(std::int32_t n) {
    if (n <= 0) {
        Release();
        return *this;
    }
    if (!MakeUnique()) {
        return *this;
    }
    const bool fresh = buffer == nullptr;
    if (fresh) {
        buffer = new SAnsiString;
    }
    if (!buffer->Resize(static_cast<std::uint32_t>(n) + 1, false, true, false)) {
        if (fresh) {
            Release();
        }
        return *this;
    }
    buffer->data[n] = '\0';
    return *this;
}

TAnsiString operator+(const TAnsiString& a, const TAnsiString& b) {
    const std::uint32_t la = a.Length();
    const std::uint32_t lb = b.Length();
    if (la == 0) {
        return b;
    }
    if (lb == 0) {
        return a;
    }
    TAnsiString result;
    auto* joined = new SAnsiString;
    if (static_cast<std::uint64_t>(la) + lb + 1 > UINT32_MAX ||
        !joined->Resize(la + lb + 1, false, false, false)) {
        delete joined;
        return a;
    }
    std::memcpy(joined->data, a.Data(), la);
    std::memcpy(joined->data + la, b.Data(), lb);
    joined->data[la + lb] = '\0';
    result.buffer = joined;
    return result;
}

std::int32_t TAnsiString::Pos(const TAnsiString& sub) const {
    const std::uint32_t n = Length();
    const std::uint32_t m = sub.Length();
    if (n == 0 || m == 0 || m > n) {
        return 0;
    }
    const char* text = Data();
    const char* needle = sub.Data();
    const char* from = text;
    const char* end = text + n;
    while (from < end) {
        const auto* hit = static_cast<const char*>(std::memchr(from, needle[0], end - from));
        if (hit == nullptr) {
            return 0;
        }
        if (static_cast<std::uint32_t>(end - hit) >= m && std::memcmp(hit, needle, m) == 0) {
            return static_cast<std::int32_t>(hit - text) + 1;
        }
        from = hit + 1;
    }
    return 0;
}

TAnsiString TAnsiString::SubString(std::int32_t start, std::int32_t count) const {
    if (buffer == nullptr || start < 1 || count < 1 ||
        static_cast<std::int64_t>(start) + count > static_cast<std::int64_t>(buffer->count)) {
        return TAnsiString();
    }
    TAnsiString result;
    auto* part = new SAnsiString;
    if (!part->Resize(static_cast<std::uint32_t>(count) + 1, false, false, false)) {
        delete part;
        return TAnsiString();
    }
    std::memcpy(part->data, buffer->data + (start - 1), static_cast<std::size_t>(count));
    part->data[count] = '\0';
    result.buffer = part;
    // A part that starts with an inner NUL reads as empty; it still owns a buffer, as a
    // resized text would.
    return result;
}

TAnsiString TAnsiString::Trim() const {
    if (buffer == nullptr || buffer->count <= 1) {
        return TAnsiString();
    }
    const auto c = static_cast<std::int64_t>(buffer->count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer->data);
    std::int64_t i = 0;
    while (i < c - 1 && bytes[i] <= 0x20) {
        ++i;
    }
    std::int64_t j = c - 2;
    while (j >= 0 && bytes[j] <= 0x20) {
        --j;
    }
    if (j < i) {
        return TAnsiString();
    }
    if (i == 0 && j == c - 2) {
        return *this;  // nothing to cut: share the buffer
    }
    return SubString(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j - i + 1));
}

TAnsiString TAnsiString::LowerCase() const {
    if (buffer == nullptr) {
        return TAnsiString();
    }
    // The copy shares our buffer, so MakeUnique gives it private bytes to change.
    TAnsiString result(*this);
    if (!result.MakeUnique()) {
        return result;
    }
    platform::LowerCase1251(result.buffer->data, result.buffer->count);
    return result;
}

int TAnsiString::Compare(const TAnsiString& a, const TAnsiString& b) {
    const std::uint32_t la = a.Length();
    const std::uint32_t lb = b.Length();
    if (la == 0 || lb == 0) {
        return la == lb ? 0 : (la == 0 ? -1 : 1);
    }
    const auto* pa = reinterpret_cast<const signed char*>(a.Data());
    const auto* pb = reinterpret_cast<const signed char*>(b.Data());
    const std::uint32_t n = std::min(la, lb);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (pa[i] < pb[i]) {
            return -1;
        }
        if (pa[i] > pb[i]) {
            return 1;
        }
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

std::int32_t TAnsiString::CompareNoCase(const TAnsiString& a, const TAnsiString& b) {
    const bool emptyA = a.Length() == 0;
    const bool emptyB = b.Length() == 0;
    if (emptyA || emptyB) {
        return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    }
    return platform::CompareNoCase1251(a.Data(), b.Data());
}
