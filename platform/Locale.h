#pragma once
// The user's locale as the program needs it: the decimal separator, case-ignoring collation of
// 1251 texts, and the fixed Windows-1251 lower-case mapping.

#include <cstddef>
#include <string>

namespace platform {

// First character of the user's decimal separator (LC_ALL, else LC_NUMERIC, else LANG), read from
// ICU. '.' or ',' in practice; 0 when the locale cannot be asked.
char UserDecimalSeparator();

// Compares two NUL-terminated 1251 texts with the user's collation (LC_ALL, else LC_COLLATE, else
// LANG) ignoring case. Returns -1, 0 or 1; -2 when the comparison cannot be made.
int CompareNoCase1251(const char* a, const char* b);

// The sort key of a NUL-terminated 1251 text under the collation of CompareNoCase1251: two keys
// compared as strings of unsigned bytes (std::string's order) give the answer that
// CompareNoCase1251 gives for the two texts. False, with an empty key, when there is no collator.
bool CollationKeyNoCase1251(const char* text, std::string& key);

// The table that folds 1251 texts for a case-ignoring substring search under the collation of
// CompareNoCase1251: bytes that the collator takes as equal (upper and lower case of a letter)
// map to one byte, bytes that it ignores map to 0, which the folded text leaves out. Without a
// collator the table is the lower-case mapping, with the control bytes ignored. Bytes whose
// collation differs map to different bytes; contractions of several bytes are not looked at.
void SearchFoldTable1251(unsigned char table[256]);

// Maps every byte of buf through the Windows-1251 lower-case table: Latin A..Z and every Cyrillic
// capital of the code page become small letters; other bytes stay.
void LowerCase1251(char* buf, std::size_t n);
unsigned char LowerByte1251(unsigned char b);

}  // namespace platform
