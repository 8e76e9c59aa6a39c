#pragma once
// The context that the per-line handlers of the four input files share while they are loaded.

#include <cstdint>
#include <memory>

#include "model/TGruppaParametrov.h"

enum class StartUpSectionKind { None, Include, Exclude, Join };

struct ReadingState {
    std::unique_ptr<TGruppaParametrov> rootGroup;  // the whole tree
    TGruppaParametrov* currentGroup = nullptr;     // the section being read; not owned
    std::int32_t lineCounter = 0;                  // 1 for the first line of each file
    StartUpSectionKind startUpSection = StartUpSectionKind::None;
};

// What every line handler does first: the state behind context with the line counted, or null
// when the handler was given no state.
ReadingState* CountLine(void* context);

// Makes the section named by a header line of the type description or the settings file the
// current one, creating its groups. A header whose last name is empty («[.]», «[A. .]») opens no
// section, as an empty header does: the writer gives such a group no section line, so it could
// not come back through a save. The result is whether a section was opened.
bool OpenWrittenSection(ReadingState* state, const TAnsiString& line);

// Reports a settings or declaration line that has no value after its name.
void ReportNoValueAtLine(std::int32_t lineNumber);
