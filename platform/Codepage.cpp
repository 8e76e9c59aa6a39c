/*
 * Converts text between Windows-1251 and UTF-8 one character at a time, putting a substitute for
 * what has no counterpart instead of failing.
 */
#include "platform/Codepage.h"

namespace platform {

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b < 0x80 ? b : kCp1251High[b - 0x80];
        // Zero, whether from the table or from a NUL byte, becomes U+FFFD, written below as EF BF
        // BD.
        if (cp == 0) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // For example, byte 0xC0 is U+0410 and comes out as D0 90.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // DecodeUtf8 has to move i forward, as nothing else in the loop does; a negative b becomes
        // '?'.
        const int b = Cp1251FromCodePoint(DecodeUtf8(utf8, i));
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

}  // namespace platform
