#pragma once
// Where the program's windows stand: centred on the work area, by the inner rectangle before a
// window is shown and by its outer rectangle, the window manager's frame included, once it is.

#include <QPoint>
#include <QRect>
#include <QSize>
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
