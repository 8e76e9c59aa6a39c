#include "model/TpifBool.h"

#include <charconv>
#include <utility>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"

TpifBool::TpifBool(TAnsiString parameterName, std::uint8_t initial)
    : TParametrIniFayla(std::move(parameterName), kKindBool), value(initial) {}

TpifBool::~TpifBool() = default;

TAnsiString TpifBool::ToText() const {
    // IntToText of a byte is its plain decimal form; saving a large file writes many flags.
    char digits[4];
    char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return TAnsiString(digits, static_cast<std::uint32_t>(end - digits));
}

std::uint32_t TpifBool::TextInto(char* out, std::uint32_t room) const {
    const auto end = std::to_chars(out, out + room, value);
    return end.ec == std::errc() ? static_cast<std::uint32_t>(end.ptr - out) : kTextNotWritten;
}

bool TpifBool::FromText(TAnsiString text, std::int32_t lineNumber) {
    double x = 0;
    if (TextToNumber(x, text.Data(), true) != kNumberOk) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    // Any number is a flag: its nearest integer keeps only its low 8 bits, so 256 is off. A
    // number beyond 32 bits rounds to INT32_MIN, whose low byte is 0.
    value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(RoundToInt(x)) & 0xFFu);
    return true;
}
