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

    TAnsiString ToText() const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
};
