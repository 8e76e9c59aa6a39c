#pragma once
// File operations of the foundation: the test whether a file can be read, the same test that the
// command line applies to its input files. The open-file and save-file dialogs need the toolkit
// and live in the GUI layer (gui/Faylovyedialogi.h).

// True when name is a file that can be opened for reading; the file is closed at once. A folder,
// a missing file, an unreadable one and an empty or null name give false.
bool FileExists(const char* name);
