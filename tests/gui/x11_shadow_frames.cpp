// A stand-in for a window manager that counts a shadow to the frames it reports: it names
// _NET_FRAME_EXTENTS as supported and gives every top-level window that is mapped the extents
// of a frame in a shadow (left, right, top, bottom as given on the command line). It draws
// nothing and moves nothing; it stays until it is killed.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s left right top bottom\n", argv[0]);
        return 2;
    }
    const std::uint32_t extents[4] = {static_cast<std::uint32_t>(std::atoi(argv[1])),
                                      static_cast<std::uint32_t>(std::atoi(argv[2])),
                                      static_cast<std::uint32_t>(std::atoi(argv[3])),
                                      static_cast<std::uint32_t>(std::atoi(argv[4]))};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t frameExtents = Atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");

    // The check window that a supporting window manager names on the root and on itself.
    const xcb_window_t checkWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, checkWindow, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const xcb_window_t window : {screen->root, checkWindow}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1,
                            &checkWindow);
    }
    const xcb_atom_t names[] = {supported, check, frameExtents};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, supported, XCB_ATOM_ATOM, 32, 3,
                        names);
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->override_redirect == 0) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, map->window, frameExtents,
                                    XCB_ATOM_CARDINAL, 32, 4, extents);
                xcb_flush(c);
            }
        }
        std::free(event);
    }
    return 0;
}
