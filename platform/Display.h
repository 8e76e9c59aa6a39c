#pragma once
// Whether a display server can be reached, asked before the toolkit is started: the toolkit ends
// the process when the display that it was told to use does not answer.

namespace platform {

// True when the X server named by DISPLAY accepts a connection. False without DISPLAY, and at
// once when the name has no server behind it.
bool XDisplayAnswers();

// True when WAYLAND_DISPLAY names a socket that exists: a name with a leading "/" as it is, any
// other name inside XDG_RUNTIME_DIR, as the Wayland client library resolves it.
bool WaylandSocketExists();

}  // namespace platform
