#pragma once
// The screen rectangle of a window of another program, named by its X11 window id. The editor
// centres itself over the window of the application that started it.

#include <cstdint>

namespace platform {

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The outer rectangle (border included, and the frame that a window manager draws around it as
// it names it in _NET_FRAME_EXTENTS) of the X11 window in root coordinates. False when there
// is no X11 display to ask, or no window with that id; rect is then unchanged.
bool HostWindowRect(std::uint32_t window, WindowRect& rect);

}  // namespace platform
