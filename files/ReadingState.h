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

// Reports a settings or declaration line that has no value after its name.
void ReportNoValueAtLine(std::int32_t lineNumber);
