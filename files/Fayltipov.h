#pragma once
// The reader of the type description file: section headers open groups, declaration lines such
// as «Port = int; 1 <= value <= 65535» create parameters of a kind with their limits, and the
// declare operations create or update one parameter of a group.

#include <cstdint>

#include "foundation/Tansistring.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifEnum.h"

// The line handler for TTekstoviyFayl; context is the ReadingState. False stops the reading.
bool OnTypesLine(TAnsiString line, TTekstoviyFayl* reader, void* context);

// Reads one declaration line (name "=" type [";" limits or list values]) into group; lineNumber
// goes into the messages. False after a message; a declaration refused by its declare operation
// is dropped silently and counts as read.
bool ReadTypeDeclaration(TGruppaParametrov* group, TAnsiString line, std::int32_t lineNumber);

// Each declare operation updates the group's parameter of that name in place when it has the
// same kind, or creates and adds a new one. False when a parameter of another kind holds the
// name, or when the new parameter cannot be made or added.
bool DeclareText(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& value,
                 std::uint32_t maximum, std::uint32_t minimum, std::uint8_t browseKind);
bool DeclareFloat(TGruppaParametrov* group, const TAnsiString& name, double initial, double upper,
                  double lower, std::uint8_t fractionDigits, bool upperExclusive,
                  bool lowerExclusive);
bool DeclareInt(TGruppaParametrov* group, const TAnsiString& name, std::int64_t initial,
                std::int64_t upper, std::int64_t lower, bool upperExclusive, bool lowerExclusive);
bool DeclareFlag(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t initial);
// The parameter takes a copy of values; the caller keeps its list.
bool DeclareList(TGruppaParametrov* group, const TAnsiString& name, std::uint32_t initial,
                 std::uint8_t combinations, std::uint8_t coded, const TpifEnumValueList& values);
// The parameter sees the list that values sees, shared with it.
bool DeclareList(TGruppaParametrov* group, const TAnsiString& name, std::uint32_t initial,
                 std::uint8_t combinations, std::uint8_t coded, const TpifEnumValues& values);
