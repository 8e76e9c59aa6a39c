#pragma once
// The context that the per-line handlers of the four input files share while they are loaded.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/TGruppaParametrov.h"

enum class StartUpSectionKind { None, Include, Exclude, Join };

struct ReadingState {
    std::unique_ptr<TGruppaParametrov> rootGroup;  // the whole tree
    TGruppaParametrov* currentGroup = nullptr;     // the section being read; not owned
    std::int32_t lineCounter = 0;                  // 1 for the first line of each file
    StartUpSectionKind startUpSection = StartUpSectionKind::None;
    // Whether a line of the settings file being read has begun with "["; the lines before are
    // its header.
    bool sectionSeen = false;
    // The groups without a name that headers of the settings file opened; not owned.
    std::vector<TGruppaParametrov*> namelessSections;
    // Where the last section header led from the root, for the next one to look there first.
    GroupPathCursor sectionCursor;
};

// What every line handler does first: the state behind context with the line counted, or null
// when the handler was given no state.
ReadingState* CountLine(void* context);

// Makes the section named by a header line of the settings file the current one, creating its
// groups. Only an empty path («[]», «[ ]») or a group that cannot be made opens no section. A
// header whose last name is empty («[.]») opens a group without a name: it holds no declared
// parameter, so a key line after it is refused with the message of its line, and a save writes
// nothing for it. The result is whether a section was opened.
bool OpenSection(ReadingState* state, const TAnsiString& line);

// Once the settings file is read: removes from the tree each group without a name that only a
// header of the settings file made and that holds nothing (no parameter, no sub-group), and the
// groups without a name above it that hold nothing then. A save writes no line that would make
// such a group again, so the start-up and renames files must not find it now either: whatever
// they say of it is refused now as after a save.
void DropHollowNamelessSections(ReadingState& state);

// OpenSection for a header of the type description file, where a header whose last name is empty
// («[.]», «[A. .]») opens no section, as an empty header does: the writer gives such a group no
// section line, so a group that the type description made could not come back through a save.
bool OpenWrittenSection(ReadingState* state, const TAnsiString& line);

// Reports a settings or declaration line that has no value after its name.
void ReportNoValueAtLine(std::int32_t lineNumber);
