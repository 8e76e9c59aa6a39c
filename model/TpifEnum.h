#pragma once
// List parameter: a number chosen from a declared list of named numbers; a masked list combines
// them as bits, a coded list is saved as its number.

#include <utility>

#include "model/TParametrIniFayla.h"

class TpifEnumValue {
  public:
    TAnsiString name;
    std::uint32_t number = 0;

    TpifEnumValue() = default;
    TpifEnumValue(TAnsiString valueName, std::uint32_t valueNumber)
        : name(std::move(valueName)), number(valueNumber) {}
};

TpifEnumValue* CreateEnumValue();
bool DestroyEnumValue(TpifEnumValue* value);

// The owning list of named values: new slots get an empty value, duplicates of a pointer are
// refused, values die with the list.
class TpifEnumValueList : public TOdnomernoeMnogestvoObyektov<TpifEnumValue*> {
  public:
    TpifEnumValueList()
        : TOdnomernoeMnogestvoObyektov<TpifEnumValue*>(CreateEnumValue, DestroyEnumValue, false,
                                                       16) {}
};

class TpifEnum : public TParametrIniFayla {
  public:
    std::uint32_t value = 0;
    std::uint8_t combinations = 0;
    std::uint8_t coded = 0;
    TpifEnumValueList values;

    // Takes a copy of list; the caller keeps its own.
    TpifEnum(TAnsiString parameterName, std::uint32_t initial, std::uint8_t masked,
             std::uint8_t isCoded, const TpifEnumValueList& list);
    ~TpifEnum() override;

    TAnsiString ToText() const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;
};
