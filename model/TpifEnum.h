#pragma once
// List parameter: a number chosen from a declared list of named numbers; a masked list combines
// them as bits, a coded list is saved as its number.

#include <utility>

#include "model/TParametrIniFayla.h"

class TpifEnumValue : public TArenaObject {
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
                                                       16) {
        treeStorage = true;
    }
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

    // The names of the elements that the value holds, joined by " | "; a coded list being saved
    // gives its number. While the settings file is written the text must read back as the same
    // value: where the names would not (a name that is a number or holds "|", bits or a number
    // that no element names), a "|" in a name is doubled, and failing that the number is written.
    TAnsiString ToText() const override;
    std::uint32_t TextInto(char* out, std::uint32_t room) const override;
    bool FromText(TAnsiString text, std::int32_t lineNumber) override;

  private:
    // Whether the value holds element, whose name then is among the value's names.
    bool Takes(const TpifEnumValue& element) const;
    // The names taken for the value, each "|" in them doubled when escaped.
    TAnsiString NamesText(bool escaped) const;
    // What FromText makes of text, without a message: true with the number in result, or false
    // with the item that names no element in badItem.
    bool ParseText(TAnsiString text, std::uint32_t& result, TAnsiString& badItem) const;
};
