#pragma once
// Flag parameter: on or off, shown as a check box; any value but 0 is on.

#include "model/TParametrIniFayla.h"

class TpifBool : public TParametrIniFayla {
  public:
    std::uint8_t value = 0;

    TpifBool(TAnsiString parameterName, std::uint8_t initial);
    ~TpifBool() override;

    TAnsiString ToText() const override;
    std::uint32_t TextInto(char* out, std::uint32_t room) const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
};
