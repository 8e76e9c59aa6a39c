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

// What a list parameter sees of its list: the named values in order, walked through `data` up to
// `count` as an array is. Many declarations hold the same entries, so one immutable list of them
// is shared by every handle copied from another (reference counted; its block comes from the
// tree's allocator, entries and pointers in one piece). Only Edit and an assignment change what a
// handle sees: Edit copies a list that others see first, an assignment lets go of the old list,
// so no other handle sees the change. The counts are not atomic: like texts, lists belong to one
// thread.
class TpifEnumValues {
  public:
    const TpifEnumValue* const* data = nullptr;  // null for an empty list
    std::uint32_t count = 0;

    TpifEnumValues() = default;
    // A new list of the entries, shared with no other handle; a null slot of list gives an
    // entry without name numbered 0.
    explicit TpifEnumValues(const TpifEnumValueList& list);
    TpifEnumValues(const TpifEnumValue* entries, std::uint32_t n);
    TpifEnumValues(const TpifEnumValues& other) noexcept;
    TpifEnumValues(TpifEnumValues&& other) noexcept;
    TpifEnumValues& operator=(const TpifEnumValues& other) noexcept;
    TpifEnumValues& operator=(TpifEnumValues&& other) noexcept;
    ~TpifEnumValues();

    std::uint32_t Count() const { return count; }
    // The handles that see this very list (0 for the empty one).
    std::uint32_t Users() const;
    bool SharesWith(const TpifEnumValues& other) const {
        return data != nullptr && data == other.data;
    }

    // The entry in slot i (below count) to change; a list that other handles see is copied
    // first, so the change is this handle's alone.
    TpifEnumValue* Edit(std::uint32_t i);

  private:
    struct Header;
    Header* HeaderOf() const;
    void Release() noexcept;
    void Adopt(const TpifEnumValue* const* entries, const TpifEnumValue* plain, std::uint32_t n);
};

class TpifEnum : public TParametrIniFayla {
  public:
    // The two switches first: they fill the base's tail, which saves 8 bytes a parameter.
    std::uint8_t combinations = 0;
    std::uint8_t coded = 0;
    std::uint32_t value = 0;
    TpifEnumValues values;

    // Takes a copy of list; the caller keeps its own.
    TpifEnum(TAnsiString parameterName, std::uint32_t initial, std::uint8_t masked,
             std::uint8_t isCoded, const TpifEnumValueList& list);
    // Sees the list that list sees.
    TpifEnum(TAnsiString parameterName, std::uint32_t initial, std::uint8_t masked,
             std::uint8_t isCoded, TpifEnumValues list);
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
