#pragma once
// Integer parameter: a signed 64-bit value with bounds.

#include "model/TParametrIniFayla.h"

class TpifInt : public TParametrIniFayla {
  public:
    // The flags come first: they fill the bytes that the base class leaves free behind its own
    // fields, which keeps every integer parameter 8 bytes smaller.
    bool upperExclusive = false;
    bool lowerExclusive = false;
    std::int64_t value = 0;
    std::int64_t upper = INT64_MAX;
    std::int64_t lower = INT64_MIN;

    TpifInt(TAnsiString parameterName, std::int64_t initial, std::int64_t upperBound,
            std::int64_t lowerBound, bool upperIsExclusive, bool lowerIsExclusive);
    ~TpifInt() override;

    bool SetValue(std::int64_t v);

    TAnsiString ToText() const override;
    std::uint32_t TextInto(char* out, std::uint32_t room) const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
    bool CheckOwnLimits() const override;

  private:
    // Whether v lies within the bounds; when not, reports the bound that it breaks.
    bool WithinBounds(std::int64_t v) const;
};
