#pragma once
// Where the program's windows stand: centred on the work area, by the inner rectangle before a
// window is shown and by its outer rectangle, the window manager's frame included, once it is.

#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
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

// The corner of a rectangle of the given size moved the least way so that all of it lies inside
// bounds; where it is wider or taller than bounds, its left or top edge is that of bounds, so
// that the title bar stays reachable.
QPoint KeptInside(const QRect& bounds, const QPoint& corner, const QSize& size);

// Where a top-level window stands and how large its inside is, for the frame margins that Qt
// reports for it (the shadow that some window managers count to them included, see
// platform::DrawnFrame): its drawn outer rectangle, of outerSize when that is valid and of the
// inside plus the drawn frame otherwise, centred in area and, when bounds is valid, moved into
// bounds. framePosition is the corner of the whole frame, shadow included, as
// QWindow::setFramePosition takes it.
struct OuterPlacement {
    QSize inside;
    QPoint framePosition;
};
OuterPlacement PlaceByOuterRect(const QRect& area, const QMargins& reported, const QSize& inside,
                                const QSize& outerSize, const QRect& bounds);

// Places a top-level window by its outer rectangle, the frame that a window manager draws around
// it included: centred in the rectangle that area gives, moved into the one that bounds gives
// when there is one, and, when outerSize is valid, of that outer size. Qt learns the frame only
// after the window has been shown, so the window is placed when it is shown and once more as soon
// as the frame is known. Works for the window's lifetime.
void CentreByOuterRect(QWidget* window, std::function<QRect()> area, QSize outerSize = QSize(),
                       std::function<QRect()> bounds = {});

// Makes the shown top-level window transient for the X11 window owner, so that a window manager
// keeps it above that window; nothing on a platform other than X11. Qt clears the relation of a
// plain window each time it maps it, so this is called after every show.
void MakeTransientFor(QWidget* window, std::uint32_t owner);

// On a platform where a client cannot place its windows (Wayland), makes the top-level window
// transient for the editor's main window while that is shown, so that the compositor keeps it
// with the editor; on other platforms (X11) every window keeps its own owner and place. platform
// is Qt's platform name.
void OwnByEditorWhereUnplaced(QWidget* window,
                              const QString& platform = QGuiApplication::platformName());
