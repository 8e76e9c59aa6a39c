#include "model/Ogranicheniya.h"

#include <cstring>
#include <string>
#include <utility>

#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

void ReportAtLine(const TAnsiString& message, std::int32_t lineNumber) {
    const TAnsiString text = message + " в строке "_cp + IntToText(lineNumber);
    ReportError(text.Data(), "Ошибка"_cp);
}

// Reads one bound; on failure the reader has already given its own message, and the bound text
// is reported after it.
bool ReadBound(const TAnsiString& boundText, double& bound, std::int32_t lineNumber) {
    if (TextToNumber(bound, boundText.Data(), true) != kNumberOk) {
        ReportAtLine("Неправильное число '"_cp + boundText + "'", lineNumber);
        return false;
    }
    return true;
}

void ReportOperator(const TAnsiString& op, std::int32_t lineNumber) {
    ReportAtLine("Неправильный оператор '"_cp + op + "'", lineNumber);
}

// Cuts text around its first operator: before, the operator, after. False when there is none.
bool CutAtOperator(const TAnsiString& text, TAnsiString& before, TAnsiString& op,
                   TAnsiString& after) {
    std::int32_t position = 0;
    std::int32_t length = 0;
    if (!FindOperator(text, position, length)) {
        return false;
    }
    const auto total = static_cast<std::int32_t>(text.Length());
    before = text.SubString(1, position - 1);
    op = text.SubString(position, length);
    after = text.SubString(position + length, total - (position + length) + 1);
    return true;
}

}  // namespace

bool SplitListItem(TAnsiString text, char delimiter, TAnsiString& item, TAnsiString& rest) {
    const std::uint32_t length = text.Length();
    if (length == 0) {
        item = TAnsiString();
        rest = TAnsiString();
        return false;
    }
    const char* bytes = text.Data();
    const char* end = bytes + length;
    const char* cut = FindByte(bytes, delimiter, length);
    // A pair of delimiters stands for the delimiter itself and never cuts; in a run of three the
    // first two form a pair and the third cuts.
    while (cut != nullptr && cut + 1 < end && cut[1] == delimiter) {
        const char* from = cut + 2;
        cut = from < end ? FindByte(from, delimiter, static_cast<std::uint32_t>(end - from))
                         : nullptr;
    }
    if (cut == nullptr) {
        CollapseDoubled(text, delimiter);
        item = std::move(text);
        rest = TAnsiString();
        return false;
    }
    const auto p = static_cast<std::int32_t>(cut - bytes) + 1;
    TAnsiString before = text.SubString(1, p - 1).Trim();
    CollapseDoubled(before, delimiter);
    // The rest keeps its pairs: they are collapsed when it is split in turn.
    TAnsiString after = text.SubString(p + 1, static_cast<std::int32_t>(length) - p).Trim();
    item = std::move(before);
    rest = std::move(after);
    return true;
}

namespace {

// item = bytes with every doubled delimiter turned into one.
void AssignCollapsed(std::string& item, std::string_view bytes, char delimiter) {
    // Most items hold no delimiter at all; they are copied in one piece, and the rest in pieces
    // that each end with one delimiter of a pair.
    const char* from = bytes.data();
    const char* const end = from + bytes.size();
    const char* at =
        from == end ? nullptr : static_cast<const char*>(std::memchr(from, delimiter, end - from));
    if (at == nullptr) {
        item.assign(from, end);
        return;
    }
    item.clear();
    while (at != nullptr) {
        item.append(from, at + 1);
        from = at + 1;
        if (from < end && *from == delimiter) {
            ++from;  // the second byte of a pair
        }
        at = from < end ? static_cast<const char*>(std::memchr(from, delimiter, end - from))
                        : nullptr;
    }
    item.append(from, end);
}

// bytes with every doubled delimiter turned into one: bytes themselves when they hold no
// delimiter, else the collapsed bytes in scratch.
std::string_view Collapsed(std::string& scratch, std::string_view bytes, char delimiter) {
    if (bytes.empty() || std::memchr(bytes.data(), delimiter, bytes.size()) == nullptr) {
        return bytes;
    }
    AssignCollapsed(scratch, bytes, delimiter);
    return scratch;
}

}  // namespace

bool SplitListItemView(std::string_view text, char delimiter, std::string& scratch,
                       std::string_view& item, std::string_view& rest) {
    const char* bytes = text.data();
    const char* end = bytes + text.size();
    const char* cut = text.empty()
                          ? nullptr
                          : static_cast<const char*>(std::memchr(bytes, delimiter, text.size()));
    // As in SplitListItem: a pair never cuts; in a run of three the third byte cuts.
    while (cut != nullptr && cut + 1 < end && cut[1] == delimiter) {
        const char* from = cut + 2;
        cut = from < end ? static_cast<const char*>(std::memchr(from, delimiter, end - from))
                         : nullptr;
    }
    if (cut == nullptr) {
        item = Collapsed(scratch, text, delimiter);
        rest = std::string_view();
        return false;
    }
    const auto p = static_cast<std::size_t>(cut - bytes);
    item = Collapsed(scratch, TrimBytes(bytes, p), delimiter);
    rest = TrimBytes(cut + 1, static_cast<std::size_t>(end - cut - 1));
    return true;
}

bool SplitListItemView(std::string_view text, char delimiter, std::string& item,
                       std::string_view& rest) {
    std::string_view view;
    const bool cut = SplitListItemView(text, delimiter, item, view, rest);
    if (view.data() != item.data()) {
        item.assign(view.data(), view.size());  // the item lies in text
    }
    return cut;
}

void CollapseDoubled(TAnsiString& text, char delimiter) {
    const std::uint32_t length = text.Length();
    const char* bytes = text.Data();
    if (length < 2 || FindByte(bytes, delimiter, length) == nullptr) {
        return;
    }
    std::string collapsed;
    collapsed.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        collapsed.push_back(bytes[i]);
        if (bytes[i] == delimiter && i + 1 < length && bytes[i + 1] == delimiter) {
            ++i;  // the second byte of a pair
        }
    }
    if (collapsed.size() != length) {
        text = collapsed.c_str();
    }
}

bool FindOperator(const TAnsiString& text, std::int32_t& position, std::int32_t& length) {
    const std::uint32_t n = text.Length();
    const char* bytes = text.Data();
    for (std::uint32_t i = 0; i < n; ++i) {
        const char b = bytes[i];
        if (b != '<' && b != '>' && b != '=') {
            continue;
        }
        // A two-byte operator wins over the one-byte operator at the same position.
        const bool twoBytes = (b == '<' || b == '>') && i + 1 < n && bytes[i + 1] == '=';
        position = static_cast<std::int32_t>(i) + 1;
        length = twoBytes ? 2 : 1;
        return true;
    }
    position = 0;
    length = 0;
    return false;
}

bool ParseConstraint(TConstraint& c, TAnsiString text, std::int32_t lineNumber) {
    TAnsiString lowerText;
    TAnsiString firstOp;
    TAnsiString nameText;
    TAnsiString secondOp;
    TAnsiString upperText;
    TAnsiString after;
    if (CutAtOperator(text, lowerText, firstOp, after)) {
        if (!CutAtOperator(after, nameText, secondOp, upperText)) {
            // One operator: «name op upper».
            nameText = std::move(lowerText);
            secondOp = std::move(firstOp);
            upperText = std::move(after);
            lowerText = TAnsiString();
            firstOp = TAnsiString();
        }
    }
    lowerText = lowerText.Trim();
    nameText = nameText.Trim();
    upperText = upperText.Trim();

    c.equality = false;
    c.lower = -1e307;
    c.lowerExclusive = false;
    c.upper = 1e307;
    c.upperExclusive = false;

    if (!c.name.IsEmpty() && nameText != c.name) {
        return false;  // the caller reports the constraint it could not use
    }
    if (!firstOp.IsEmpty()) {
        if (firstOp == "<=") {
            c.lowerExclusive = false;
        } else if (firstOp == "<") {
            c.lowerExclusive = true;
        } else {
            ReportOperator(firstOp, lineNumber);
            return false;
        }
        if (!ReadBound(lowerText, c.lower, lineNumber)) {
            return false;
        }
    }
    if (!secondOp.IsEmpty()) {
        if (secondOp == "<=") {
            c.upperExclusive = false;
        } else if (secondOp == "<") {
            c.upperExclusive = true;
        } else if (secondOp == "=") {
            c.upperExclusive = false;
            c.equality = true;
        } else {
            ReportOperator(secondOp, lineNumber);
            return false;
        }
        if (!ReadBound(upperText, c.upper, lineNumber)) {
            return false;
        }
    }
    c.name = std::move(nameText);
    return true;
}
