#include "platform/HostWindow.h"

#include <xcb/xcb.h>

#include <cstdint>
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

struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, FrameExtents& extents) {
    static const char kName[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE) {
        return false;  // no window manager has ever named the property
    }
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (property == nullptr) {
        return false;
    }
    bool found = false;
    if (property->format == 32 && xcb_get_property_value_length(property) == 16) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
        // A frame is never near this wide; larger numbers are not extents.
        constexpr std::uint32_t kWidest = 1024;
        if (values[0] < kWidest && values[1] < kWidest && values[2] < kWidest &&
            values[3] < kWidest) {
            extents = {static_cast<int>(values[0]), static_cast<int>(values[1]),
                       static_cast<int>(values[2]), static_cast<int>(values[3])};
            found = true;
        }
    }
    std::free(property);
    return found;
}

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

    // A window manager draws its frame around a top-level window in a window of its own and
    // names the frame's widths in _NET_FRAME_EXTENTS (left, right, top, bottom); the window's
    // outer rectangle is the frame's.
    FrameExtents extents;
    if (ReadFrameExtents(connection.c, window, extents)) {
        rect.left -= extents.left;
        rect.top -= extents.top;
        rect.width += extents.left + extents.right;
        rect.height += extents.top + extents.bottom;
    }
    return true;
}

}  // namespace platform
