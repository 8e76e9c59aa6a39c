#pragma once
// The start-up file: its include and exclude sections set the shown flags of groups and
// parameters by masks, and its join sections merge the parameters of several groups onto one
// page through link parameters.

#include <cstdint>

#include "foundation/Tansistring.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifLink.h"

// Per-line handler of the start-up file; context is the ReadingState. False stops the reading.
bool OnStartUpLine(TAnsiString line, TTekstoviyFayl* reader, void* context);

// Sets the shown flag of the groups and parameters that mask reaches below group, recording
// lineNumber in every group it walks through. Returns how many groups and parameters it set.
std::int32_t SetShownByMask(TGruppaParametrov* group, TAnsiString mask, std::int32_t lineNumber,
                            std::uint8_t show);

// Sets the shown flag of every parameter of group when name is "*", else of every parameter of
// that name. Always true.
bool SetParametersShown(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t show);

// Reads one line «target = mask» of a join section: creates the target group when it does not
// exist yet and links the parameters of the groups that the mask reaches into it.
bool ReadJoinLine(TGruppaParametrov* root, const TAnsiString& line, std::int32_t lineNumber);

// Shows target and links into it the parameters of every group that mask reaches below group.
// Returns the number of those groups that were handled without a failure.
std::int32_t JoinByMask(TGruppaParametrov* group, TGruppaParametrov* target, TAnsiString mask);

// Appends to target a link to each parameter of a shown source and hides the source. Returns 1
// when done (a hidden source counts as done and gives nothing), 0 after a reported failure.
std::int32_t LinkGroupParameters(TGruppaParametrov* target, TGruppaParametrov* source);

// Makes the links that joins add; null stands for a failed allocation. Tests install their own to
// reach the failure path. Returns the previous one; null restores the default.
using LinkAllocator = TpifLink* (*)(TParametrIniFayla* target);
LinkAllocator SetLinkAllocator(LinkAllocator allocator);
