#pragma once
// The loading step: reads the type description, settings, start-up and (when named) renames
// files, in this order, into a new parameter tree held by the reading state.

#include "files/ReadingState.h"
#include "launch/CommandLine.h"

// Destroys the tree that state holds, makes a new root and reads the files that settings name
// into it. Stops at the first file that fails and reports that file's message after whatever its
// line handler reported. True when every file was read.
bool LoadFiles(ReadingState& state, const LaunchSettings& settings);
