#pragma once
// The one pair of conversions between the program's Windows-1251 texts and Qt's QString, used
// wherever a text crosses into or out of a widget.

#include <QString>

#include "foundation/Tansistring.h"

// 1251 bytes (NUL-terminated; null is the empty text) as a QString.
QString FromCp1251(const char* text);
QString FromCp1251(const TAnsiString& text);

// A QString as 1251 bytes; characters that 1251 cannot hold become "?".
TAnsiString ToCp1251(const QString& text);
