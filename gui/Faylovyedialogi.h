#pragma once
// The GUI half of the file operations: the open-file and save-file dialogs (Qt's own QFileDialog,
// the same on every desktop), the centring of a window on the work area, and the browse dialogs
// that the "..." buttons of text parameters open through the model's browse handler.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>

class QWidget;

// Where a window of the given size stands when centred on the work area: each half of the
// difference in size is truncated toward zero, also when the window is larger than the area.
QPoint CentredOnWorkArea(const QRect& workArea, const QSize& windowSize);

// Moves the window to the middle of the work area (the primary screen's available geometry),
// by the size of its frame.
void CentreOnWorkArea(QWidget* window);

// The primary screen's available geometry, or an invalid rectangle without a screen.
QRect WorkArea();

// Places a top-level window by its outer rectangle, the frame that a window manager draws around
// it included: centred in the rectangle that area gives and, when outerSize is valid, of that
// outer size. Qt learns the frame only after the window has been shown, so the window is placed
// when it is shown and once more as soon as the frame is known. Works for the window's lifetime.
void CentreByOuterRect(QWidget* window, std::function<QRect()> area, QSize outerSize = QSize());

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
