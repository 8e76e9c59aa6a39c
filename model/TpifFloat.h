#pragma once
// Floating-point parameter: a double with bounds and a number of fraction digits for its text.

#include "model/TParametrIniFayla.h"

class TpifFloat : public TParametrIniFayla {
  public:
    // The small fields come first: they fill the bytes that the base class leaves free behind
    // its own fields, which keeps every floating-point parameter 8 bytes smaller.
    std::uint8_t fractionDigits = 5;
    bool upperExclusive = false;
    bool lowerExclusive = false;
    double value = 0;
    double upper = 1e307;
    double lower = -1e307;

    TpifFloat(TAnsiString parameterName, double initial, double upperBound, double lowerBound,
              std::uint8_t digits, bool upperIsExclusive, bool lowerIsExclusive);
    ~TpifFloat() override;

    bool SetValue(double x);

    // FloatToText of the value with its fraction digits, where the next load takes that text back
    // to a value that is written the same way again. Where it would not (a text too long for the
    // number reader or for the writer's buffer, a rounding that crosses a bound, digits that
    // change from one save to the next), a form that reads back exactly: more fraction digits, or
    // the exponent form.
    TAnsiString ToText() const override;
    std::uint32_t TextInto(char* out, std::uint32_t room) const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
    bool CheckOwnLimits() const override;

  private:
    // Whether x lies within the bounds; when not, reports the bound that it breaks.
    bool WithinBounds(double x) const;
    // Whether SetValue takes x while the limits are checked (the settings file is read so).
    bool Accepts(double x) const;
    // Whether text, written for x, reads back silently to a value that this parameter takes and
    // that is written as text again.
    bool Settles(const TAnsiString& text, double x) const;
    // FloatToText of x with the declared fraction digits. True when that text settles, or when it
    // reads back as a value whose text settles, which it then holds instead.
    bool DeclaredText(double x, TAnsiString& text) const;
    // The first of the texts of x that read back as exactly x: x with more fraction digits than
    // declared, x in fixed point, x in the exponent form with one digit before the separator,
    // then with all of them, each with ever more digits. False when there is none.
    bool ExactText(double x, TAnsiString& text) const;
};
