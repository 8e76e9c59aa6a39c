/*
 * Converts text between Windows-1251 and QString by way of UTF-8; the TAnsiString overload passes
 * its Data() to the pointer one, which accepts null.
 */
#include "gui/Kodirovka.h"

#include <string>

#include "platform/Codepage.h"

QString FromCp1251(const char* text) {
    if (text == nullptr) {
        return {};
    }
    return QString::fromStdString(platform::Cp1251ToUtf8(text));
}

QString FromCp1251(const TAnsiString& text) {
    return FromCp1251(text.Data());
}

TAnsiString ToCp1251(const QString& text) {
    const std::string bytes = platform::Utf8ToCp1251(text.toStdString());
    return TAnsiString(bytes.c_str());
}
