// The host window's rectangle through libxcb, on an X server of the test's own (the test runs
// under xvfb-run): windows made here at known places, a window that is gone, and no display.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/HostWindow.h"

namespace {

// Asks platform::HostWindowRect about windows whose place and size the test chose itself, and
// compares the answer with figures worked out by hand. The fixture opens one X connection for each
// test, and MakeWindow creates windows on it. HostWindowRect is handed an id but no connection, so
// whatever it is to see must have reached the server first; that is why requests here are followed
// by a round trip. SetTransientFor works on the fixture's connection instead, and the DrawnFrame
// cases are plain arithmetic without a server.
class HostWindowTest : public ::testing::Test {
  protected:
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;

    void SetUp() override {
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, so the
        // state is tested before the setup is read. A fatal failure here skips the test body,
        // while TearDown still runs.
        ASSERT_EQ(xcb_connection_has_error(connection), 0) << "no X display";
        // The screen lies in the setup data that belongs to the connection: it is not freed on its
        // own and ends with xcb_disconnect.
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    void TearDown() override { xcb_disconnect(connection); }

    // x and y place the outer corner of the border relative to the parent's inside, while w and h
    // leave the border out. The values are narrowed to the 16 bits of the X protocol, so they have
    // to fit.
    xcb_window_t MakeWindow(xcb_window_t parent, int x, int y, int w, int h, int border) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                          static_cast<std::uint16_t>(border), XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(connection, window);
        // A round trip makes sure that the server knows the window before it is asked about it.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return window;
    }
};

TEST_F(HostWindowTest, GivesTheOuterRectangleInRootCoordinates) {
    const xcb_window_t plain = MakeWindow(screen->root, 123, 45, 200, 100, 0);
    // X counts the border outside the width and height: 50 + 2 x 5 = 60 and 60 + 2 x 5 = 70. The
    // corner stays at 300, 310, because the position is already that of the border's outer edge.
    const xcb_window_t bordered = MakeWindow(screen->root, 300, 310, 50, 60, 5);
    // The child lies at 123 + 10 = 133 and 45 + 20 = 65 on the screen; its own geometry would give
    // just 10, 20.
    const xcb_window_t child = MakeWindow(plain, 10, 20, 30, 40, 0);
    const struct {
        const char* name;
        xcb_window_t window;
        platform::WindowRect expected;
    } cases[] = {
        {"a top-level window", plain, {123, 45, 200, 100}},
        {"a border counts to the rectangle", bordered, {300, 310, 60, 70}},
        {"a child window is placed on the screen", child, {133, 65, 30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::WindowRect rect;
        ASSERT_TRUE(platform::HostWindowRect(c.window, rect));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

// A window manager's frame, as it names it on the window it manages, is part of the rectangle;
// a property of another shape is not taken as a frame.
TEST_F(HostWindowTest, AWindowManagersFrameCountsToTheRectangle) {
    const char name[] = "_NET_FRAME_EXTENTS";
    // The length leaves out the terminating zero. The 0 before it (only_if_exists) has the server
    // create the atom if no client has named it yet, so no window manager is needed.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t extents = atom->atom;
    std::free(atom);
    const xcb_window_t framed = MakeWindow(screen->root, 100, 130, 200, 100, 0);
    const std::uint32_t widths[4] = {4, 6, 25, 5};  // left, right, top, bottom
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, framed, extents, XCB_ATOM_CARDINAL, 32,
                        4, widths);
    const xcb_window_t odd = MakeWindow(screen->root, 100, 130, 200, 100, 0);
    // Two values instead of four: the property has the right name, type and format but is too
    // short to be a frame.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, odd, extents, XCB_ATOM_CARDINAL, 32, 2,
                        widths);
    // The properties were set after MakeWindow's own round trip, so they need another one before
    // the rectangle is asked for.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    platform::WindowRect rect;
    ASSERT_TRUE(platform::HostWindowRect(framed, rect));
    // The frame widths are added around the window: 100 - 4 = 96, 130 - 25 = 105, 200 + 4 + 6 =
    // 210 and 100 + 25 + 5 = 130.
    EXPECT_EQ(rect.left, 96);
    EXPECT_EQ(rect.top, 105);
    EXPECT_EQ(rect.width, 210);
    EXPECT_EQ(rect.height, 130);
    ASSERT_TRUE(platform::HostWindowRect(odd, rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.width, 200);
}

// What a window manager reports as its frame may hold the frame's shadow; a program that draws
// its own frame names the shadow inside its window. Neither shadow is part of the rectangle.
TEST_F(HostWindowTest, AShadowIsNoPartOfTheRectangle) {
    // In the first case 38 comes off each side, leaving 21 of the top: 130 - 21 = 109 and 100 + 21
    // = 121. The inner shadow is subtracted instead: 100 + 23 = 123 and 200 - 46 = 154. In the
    // last case 100 + 100 would leave no width, so the window's own rectangle stands.
    const struct {
        const char* name;
        const char* property;
        std::uint32_t widths[4];  // left, right, top, bottom
        platform::WindowRect expected;
    } cases[] = {
        {"a frame with a shadow around it",
         "_NET_FRAME_EXTENTS",
         {38, 38, 59, 38},
         {100, 109, 200, 121}},
        {"a frame of wide borders but a narrow bottom has no shadow",
         "_NET_FRAME_EXTENTS",
         {20, 20, 30, 4},
         {80, 100, 240, 134}},
        {"a shadow drawn inside the window",
         "_GTK_FRAME_EXTENTS",
         {23, 23, 15, 31},
         {123, 145, 154, 54}},
        {"a shadow as large as the window is not taken",
         "_GTK_FRAME_EXTENTS",
         {100, 100, 0, 0},
         {100, 130, 200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(c.property)),
                            c.property),
            nullptr);
        ASSERT_NE(atom, nullptr);
        // A new window for each case, so that the property of the case before does not linger on
        // it.
        const xcb_window_t window = MakeWindow(screen->root, 100, 130, 200, 100, 0);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom,
                            XCB_ATOM_CARDINAL, 32, 4, c.widths);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        platform::WindowRect rect;
        ASSERT_TRUE(platform::HostWindowRect(window, rect));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

// The expected values fit this rule: the smallest of left, right and bottom is the shadow, and it
// comes off all four sides, with the top stopping at 0. For 30, 40, 50, 45 that is 30, giving 0,
// 10, 20, 15. The top has no say in the size: 40, 40, 30, 40 gives all zeros. A smallest side of
// 16 still counts as a border.
TEST(DrawnFrameTest, TheShadowCommonToAllSidesIsTakenOff) {
    const struct {
        const char* name;
        platform::FrameExtents reported;
        platform::FrameExtents drawn;
    } cases[] = {
        {"no frame", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a frame of thin borders and a title bar", {4, 6, 25, 5}, {4, 6, 25, 5}},
        {"borders as wide as a border gets", {16, 16, 40, 16}, {16, 16, 40, 16}},
        {"a frame in a shadow", {38, 38, 59, 38}, {0, 0, 21, 0}},
        {"a shadow that lies more to one side", {30, 40, 50, 45}, {0, 10, 20, 15}},
        {"a shadow with no title bar", {40, 40, 30, 40}, {0, 0, 0, 0}},
        {"a wide title bar alone is no shadow", {2, 2, 60, 2}, {2, 2, 60, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FrameExtents drawn = platform::DrawnFrame(c.reported);
        EXPECT_EQ(drawn.left, c.drawn.left);
        EXPECT_EQ(drawn.right, c.drawn.right);
        EXPECT_EQ(drawn.top, c.drawn.top);
        EXPECT_EQ(drawn.bottom, c.drawn.bottom);
    }
}

// The owner is named on the connection given, after what was asked on it before; owner 0 takes
// the relation away again.
TEST_F(HostWindowTest, TransientForNamesTheOwnerAndTakesItAway) {
    const xcb_window_t owner = MakeWindow(screen->root, 10, 10, 50, 50, 0);
    const xcb_window_t window = MakeWindow(screen->root, 20, 20, 50, 50, 0);
    // Reads the property back on the same connection, hence after all requests made on it so far.
    // A missing property, or one that is not a single 32-bit value, reads as 0.
    auto transientFor = [&] {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0,
                             1),
            nullptr);
        std::uint32_t value = 0;
        if (property != nullptr && xcb_get_property_value_length(property) == 4) {
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(property));
        }
        std::free(property);
        return value;
    };
    // The window is first named as its own owner, and this request may still wait in the
    // connection's buffer. If SetTransientFor sent its change by another connection, this one
    // could arrive later and overwrite it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &window);
    ASSERT_TRUE(platform::SetTransientFor(connection, window, owner));
    EXPECT_EQ(transientFor(), owner);
    ASSERT_TRUE(platform::SetTransientFor(connection, window, 0));
    EXPECT_EQ(transientFor(), 0u);
    // Without a connection the call reports failure, and the relation stays as it was.
    EXPECT_FALSE(platform::SetTransientFor(nullptr, window, owner));
    EXPECT_EQ(transientFor(), 0u);
}

TEST_F(HostWindowTest, FailsForAWindowThatIsGoneOrNone) {
    const xcb_window_t window = MakeWindow(screen->root, 1, 2, 3, 4, 0);
    xcb_destroy_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // These values are recognisable, so the last checks can tell that a failed call leaves the
    // caller's rectangle untouched.
    platform::WindowRect rect{7, 8, 9, 10};
    EXPECT_FALSE(platform::HostWindowRect(window, rect));
    EXPECT_FALSE(platform::HostWindowRect(0, rect));
    EXPECT_FALSE(platform::HostWindowRect(0x7ffffff0u, rect));
    EXPECT_EQ(rect.left, 7);
    EXPECT_EQ(rect.height, 10);
}

TEST_F(HostWindowTest, FailsWithoutADisplay) {
    const xcb_window_t window = MakeWindow(screen->root, 1, 2, 3, 4, 0);
    // Copied into a string, because the pointer from getenv need not outlive the unsetenv below.
    // The variable is set at this point: SetUp connected through it.
    const std::string display = std::getenv("DISPLAY");
    platform::WindowRect rect;
    unsetenv("DISPLAY");
    EXPECT_FALSE(platform::HostWindowRect(window, rect));
    setenv("DISPLAY", ":65000", 1);  // a display with no server behind it
    EXPECT_FALSE(platform::HostWindowRect(window, rect));
    // The variable is put back for the tests that follow. The success after two failures also
    // shows that a failed connection is not remembered.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(platform::HostWindowRect(window, rect));
}

}  // namespace
