#include "platform/HostWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

// Disconnects on every way out of HostWindowRect.
struct Connection {
    xcb_connection_t* c = nullptr;
    ~Connection() {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
};

}  // namespace

bool HostWindowRect(std::uint32_t window, WindowRect& rect) {
    if (window == 0) {
        return false;
    }
    // xcb_connect never returns null: a failed connection is an error object that must still be
    // disconnected. Without DISPLAY it fails at once, without waiting for a server.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return false;
    }
    Connection connection;
    connection.c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection.c) != 0) {
        return false;
    }

    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection.c, xcb_get_geometry(connection.c, window), &error);
    std::free(error);
    if (geometry == nullptr) {
        return false;
    }
    const xcb_window_t root = geometry->root;
    const int border = geometry->border_width;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);

    // The geometry's x and y are relative to the parent (a window manager's frame, say); the
    // origin of the window's inside translated to the root gives its place on the screen.
    error = nullptr;
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection.c, xcb_translate_coordinates(connection.c, window, root, 0, 0), &error);
    std::free(error);
    if (place == nullptr) {
        return false;
    }
    rect.left = place->dst_x - border;
    rect.top = place->dst_y - border;
    rect.width = width + 2 * border;
    rect.height = height + 2 * border;
    std::free(place);
    return true;
}

}  // namespace platform
