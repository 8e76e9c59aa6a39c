#pragma once
// Two text tools that the readers of the input files share: the list-item splitter, which cuts a
// text at the first delimiter that is not doubled, and the parser of one constraint of a
// declaration such as «1 <= value <= 100».

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Tansistring.h"

// Cuts text at the first delimiter that is not part of a doubled pair. item is trimmed with its
// pairs collapsed; rest is trimmed with its pairs kept. Returns whether a delimiter cut the text;
// without a cut, item is the whole text, collapsed but untrimmed, and rest is empty.
bool SplitListItem(TAnsiString text, char delimiter, TAnsiString& item, TAnsiString& rest);

// The same cut of the bytes of text (which hold no NUL) without copying what follows the cut:
// item is written into item (collapsed; trimmed only when a delimiter cut the text), rest is the
// trimmed part of text after the cut, pairs kept. Splitting a path element by element this way
// costs time in proportion to the path, not to its length times its depth.
bool SplitListItemView(std::string_view text, char delimiter, std::string& item,
                       std::string_view& rest);
// The same, with item a view: into text when the item holds no pair of delimiters, else into
// scratch, which holds it collapsed. Valid while both are.
bool SplitListItemView(std::string_view text, char delimiter, std::string& scratch,
                       std::string_view& item, std::string_view& rest);

// Turns every doubled delimiter of text into one, in place.
void CollapseDoubled(TAnsiString& text, char delimiter);

// The leftmost comparison operator ("<=", ">=", "<", ">", "="): its 1-based position and length.
bool FindOperator(const TAnsiString& text, std::int32_t& position, std::int32_t& length);

struct TConstraint {
    TAnsiString name;  // in: the expected name, or empty for any; out: the name found
    double lower = -1e307;
    double upper = 1e307;
    bool lowerExclusive = false;
    bool upperExclusive = false;
    bool equality = false;
};

// Reads one constraint into c; lineNumber goes into the messages.
bool ParseConstraint(TConstraint& c, TAnsiString text, std::int32_t lineNumber);
