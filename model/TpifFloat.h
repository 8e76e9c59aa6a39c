#pragma once
// Floating-point parameter: a double with bounds and a number of fraction digits for its text.

#include "model/TParametrIniFayla.h"

class TpifFloat : public TParametrIniFayla {
  public:
    double value = 0;
    double upper = 1e307;
    double lower = -1e307;
    std::uint8_t fractionDigits = 5;
    bool upperExclusive = false;
    bool lowerExclusive = false;

    TpifFloat(TAnsiString parameterName, double initial, double upperBound, double lowerBound,
              std::uint8_t digits, bool upperIsExclusive, bool lowerIsExclusive);
    ~TpifFloat() override;

    bool SetValue(double x);

    TAnsiString ToText() const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
};
