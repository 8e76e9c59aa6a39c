#pragma once
// The loading step: reads the type description, settings, start-up and (when named) renames
// files, in this order, into a new parameter tree held by the reading state.

#include "files/ReadingState.h"
#include "foundation/ContentDigest.h"
#include "launch/CommandLine.h"

// Destroys the tree that state holds, makes a new root and reads the files that settings name
// into it. Stops at the first file that fails and reports that file's message after whatever its
// line handler reported. True when every file was read. settingsBytes, when given, takes every
// byte of the settings file as it is read.
bool LoadFiles(ReadingState& state, const LaunchSettings& settings,
               ContentDigest* settingsBytes = nullptr);

// The first half of LoadFiles: the type description and the settings file alone, into a new
// tree. What the start-up and renames files add (which groups are shown, captions) is left out.
bool LoadDeclarationsAndSettings(ReadingState& state, const LaunchSettings& settings,
                                 ContentDigest* settingsBytes = nullptr);
