#include "platform/HostWindow.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Reads four widths (left, right, top, bottom) from the window's CARDINAL property of that name.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, const char* name,
                      FrameExtents& extents) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t atomName = atom->atom;
    std::free(atom);
    if (atomName == XCB_ATOM_NONE) {
        return false;  // nobody has ever named the property
    }
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atomName, XCB_ATOM_CARDINAL, 0, 4), nullptr);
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

FrameExtents DrawnFrame(const FrameExtents& reported) {
    // Wider than the border of any frame drawn by a window manager on the X server itself.
    constexpr int kWidestBorder = 16;
    const int shadow = std::min({reported.left, reported.right, reported.bottom});
    if (shadow <= kWidestBorder) {
        return reported;
    }
    return {reported.left - shadow, reported.right - shadow, std::max(reported.top - shadow, 0),
            reported.bottom - shadow};
}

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

    // A program that draws its own frame draws the frame's shadow inside its window and names
    // the shadow's widths in _GTK_FRAME_EXTENTS; what the user sees as the window is inside it.
    FrameExtents shadow;
    if (ReadFrameExtents(connection.c, window, "_GTK_FRAME_EXTENTS", shadow) &&
        shadow.left + shadow.right < rect.width && shadow.top + shadow.bottom < rect.height) {
        rect.left += shadow.left;
        rect.top += shadow.top;
        rect.width -= shadow.left + shadow.right;
        rect.height -= shadow.top + shadow.bottom;
    }

    // A window manager draws its frame around a top-level window in a window of its own and
    // names the frame's widths in _NET_FRAME_EXTENTS (left, right, top, bottom); the window's
    // outer rectangle is the frame's.
    FrameExtents reported;
    if (ReadFrameExtents(connection.c, window, "_NET_FRAME_EXTENTS", reported)) {
        const FrameExtents extents = DrawnFrame(reported);
        rect.left -= extents.left;
        rect.top -= extents.top;
        rect.width += extents.left + extents.right;
        rect.height += extents.top + extents.bottom;
    }
    return true;
}

bool SetTransientFor(void* connection, std::uint32_t window, std::uint32_t owner) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    if (c == nullptr || window == 0) {
        return false;
    }
    if (owner != 0) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &owner);
    } else {
        xcb_delete_property(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(c);
    return true;
}

}  // namespace platform
