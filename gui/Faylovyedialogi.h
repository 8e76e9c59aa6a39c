#pragma once
// The GUI half of the file operations: the open-file and save-file dialogs (Qt's own QFileDialog,
// the same on every desktop), and the browse dialogs that the "..." buttons of text parameters
// open through the model's browse handler.

#include <cstdint>

// Shows the open-file dialog (save false) or the save-file dialog (save true).
//  buf: in, the current name, Windows-1251 and NUL-terminated (a path or a bare name); out, the
//       chosen path, or "" after a cancel. size: the bytes of buf, at least 10.
//  filterIndex: out, the 1-based number of the filter that the dialog opened with.
//  filter: pairs of a description and a pattern list ("*.txt;*.ini"), each NUL-terminated, ended
//       by an empty string; the pattern "*.*" stands for every file, also names without a dot.
// The dialog opens in the folder of the current name (up to its last "/") with the name alone in
// the name field and the first filter whose pattern fits the name selected. A chosen path without
// any "." gets the extension of the chosen filter's pattern when buf can hold it. The save dialog
// asks before an existing file is replaced. False for a cancel, a No to that question, a text of
// more than 999 bytes, a buf under 10 bytes (no dialog then) and a chosen path that buf cannot
// hold.
bool FileNameDialog(char* buf, std::uint32_t size, std::int32_t& filterIndex, const char* filter,
                    bool save);

// Lets the "..." buttons open their dialogs: kinds 1 and 3 the folder chooser (floppies hidden,
// no countdown, the value as start folder), kinds 2 and 4 the open-file and save-file dialogs
// with a 4096-byte buffer and the one filter "Все файлы (*.*)". Installed once at start-up.
void InstallBrowseDialogs();
