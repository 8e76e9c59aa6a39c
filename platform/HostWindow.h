#pragma once
// The screen rectangle of a window of another program, named by its X11 window id, and the
// owner relation that keeps the editor above that window. The editor centres itself over the
// window of the application that started it.

#include <cstdint>

namespace platform {

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The widths of a frame around a window, or of the shadow inside it, side by side.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The part of the frame extents that a window manager reports which it draws as frame. Some
// window managers (XWayland's in weston) count the shadow around the frame to the extents; the
// shadow is as wide on every side, so where the left, right and bottom widths all exceed what a
// border ever takes, their common width is shadow and is taken off each side. A border so
// drawn cannot be told from its shadow and counts as none.
FrameExtents DrawnFrame(const FrameExtents& reported);

// The outer rectangle (border included, and the frame that a window manager draws around it as
// it names it in _NET_FRAME_EXTENTS, without its shadow) of the X11 window in root coordinates.
// A window that draws its own frame names the shadow inside it in _GTK_FRAME_EXTENTS, which is
// left out. False when there is no X11 display to ask, or no window with that id; rect is then
// unchanged.
bool HostWindowRect(std::uint32_t window, WindowRect& rect);

// Makes the X11 window transient for owner (WM_TRANSIENT_FOR), so that a window manager keeps it
// above the owner; owner 0 removes the relation. connection is the xcb_connection_t on which the
// window was made: the toolkit clears the property whenever it maps one of its windows, and a
// request on the same connection is carried out after that. False when connection is null.
bool SetTransientFor(void* connection, std::uint32_t window, std::uint32_t owner);

}  // namespace platform
