#include "model/TpifAnsiString.h"

#include <utility>

#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

BrowseHandler& InstalledBrowseHandler() {
    static BrowseHandler handler;
    return handler;
}

// Lengths are declared through 32-bit integers, so every stored limit fits the signed writer; a
// limit written into the field directly beyond that range is shown as its low 32 bits.
TAnsiString LengthText(std::uint32_t length) {
    return IntToText(static_cast<std::int32_t>(length));
}

}  // namespace

BrowseHandler SetBrowseHandler(BrowseHandler handler) {
    return std::exchange(InstalledBrowseHandler(), std::move(handler));
}

TpifAnsiString::TpifAnsiString(TAnsiString parameterName, TAnsiString initial,
                               std::uint32_t maximum, std::uint32_t minimum, std::uint8_t browse)
    : TParametrIniFayla(std::move(parameterName), kKindText),
      maxLength(maximum),
      minLength(minimum) {
    SetValue(std::move(initial));
    browseKind = browse;
}

TpifAnsiString::~TpifAnsiString() {
    value = TAnsiString();
}

bool TpifAnsiString::WithinLengths(std::uint32_t length) const {
    if (maxLength != 0 && length > maxLength) {
        const TAnsiString message = "Длина текстового параметра "_cp + name +
                                    " должна быть меньше или равна "_cp + LengthText(maxLength);
        ReportError(message.Data(), "Ошибка"_cp);
        return false;
    }
    if (length < minLength) {
        const TAnsiString message = "Длина текстового параметра "_cp + name +
                                    " должна быть больше или равна "_cp + LengthText(minLength);
        ReportError(message.Data(), "Ошибка"_cp);
        return false;
    }
    return true;
}

bool TpifAnsiString::CheckOwnLimits() const {
    return WithinLengths(value.Length());
}

bool TpifAnsiString::SetValue(TAnsiString text) {
    if (limitChecks && !WithinLengths(text.Length())) {
        return false;
    }
    value = std::move(text);
    value.MoveToArena();
    return true;
}

TAnsiString TpifAnsiString::ToText() const {
    return value;
}

bool TpifAnsiString::FromText(TAnsiString text, std::int32_t /*lineNumber*/) {
    return SetValue(std::move(text));
}

void TpifAnsiString::Browse() {
    switch (browseKind) {
        case kBrowseOpenFolder:
        case kBrowseOpenFile:
        case kBrowseSaveFolder:
        case kBrowseSaveFile:
            break;
        default:
            return;
    }
    TAnsiString chosen = value;
    if (const BrowseHandler& handler = InstalledBrowseHandler()) {
        handler(browseKind, chosen);
    }
    // After a cancel the stored value passes the same check again, so an old value outside the
    // limits is reported at this point too.
    SetValue(std::move(chosen));
}
