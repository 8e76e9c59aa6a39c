/*
 * Supplies what the parameter kinds share: neutral defaults for a kind that overrides nothing, a
 * caption that falls back to the name, and the wording of the two error messages.
 */
#include "model/TParametrIniFayla.h"

#include <utility>

#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

TParametrIniFayla::TParametrIniFayla(TAnsiString parameterName, std::uint8_t kindCode)
    : name(std::move(parameterName)), kind(kindCode) {
    name.MoveToArena();
}

TParametrIniFayla::~TParametrIniFayla() {
    // A parameter reached through a stale pointer must not look like a live one of some kind.
    name = TAnsiString();
    kind = 0;
    shown = 0;
}

TAnsiString TParametrIniFayla::ToText() const {
    return TAnsiString();
}

std::uint32_t TParametrIniFayla::TextInto(char* /*out*/, std::uint32_t /*room*/) const {
    // Not 0, which would count as an empty text already written; this value sends the caller on to
    // ToText.
    return kTextNotWritten;
}

bool TParametrIniFayla::FromText(TAnsiString /*text*/, std::int32_t /*lineNumber*/) {
    // Accepts the text without storing it, so a kind that holds a value has to override this.
    return true;
}

bool TParametrIniFayla::CheckOwnLimits() const {
    return true;
}

TAnsiString TParametrIniFayla::DisplayCaption() const {
    return caption.IsEmpty() ? name : caption;
}

void TParametrIniFayla::ReportBadValue(const TAnsiString& text, std::int32_t lineNumber) {
    TAnsiString message = "Неправильное значение '"_cp + text + "'";
    if (lineNumber != 0) {
        message = message + " в строке "_cp + IntToText(lineNumber);
    }
    ReportError(message.Data(), "Ошибка"_cp);
}

void TParametrIniFayla::ReportBound(const char* relation, double bound) const {
    // The blank before the number is added here, so relation comes without one at its end.
    const TAnsiString message = "Значение параметра '"_cp + name + "' должно быть "_cp + relation +
                                " " + FloatToText(bound, 5);
    ReportError(message.Data(), "Ошибка"_cp);
}
