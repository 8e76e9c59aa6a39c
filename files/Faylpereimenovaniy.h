#pragma once
// The renames file: gives existing groups and parameters the captions that the user sees
// instead of their names; it never creates anything and changes nothing but captions.

#include <cstdint>

#include "foundation/Tansistring.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TGruppaParametrov.h"

// Per-line handler of the renames file; context is the ReadingState. False stops the reading.
bool OnRenamesLine(TAnsiString line, TTekstoviyFayl* reader, void* context);

// Reads one line: a group line «[path = caption]» (path looked up below group) or a parameter
// line «name = caption» of group. Returns the group that parameter lines refer to from now on,
// or null after an error message.
TGruppaParametrov* ReadRenamesLine(TGruppaParametrov* group, const TAnsiString& line,
                                   std::int32_t lineNumber);
