/*
 * Two independent probes that start from environment variables: the X one opens a real connection
 * and drops it, the Wayland one only looks at the file system.
 */
#include "platform/Display.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform {

bool XDisplayAnswers() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return false;
    }
    // xcb_connect never returns null: a failed connection is an error object that must still be
    // disconnected.
    xcb_connection_t* c = xcb_connect(display, nullptr);
    // Read before the disconnect, which frees c.
    const bool answers = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return answers;
}

bool WaylandSocketExists() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    std::string path;
    if (*name == '/') {
        path = name;
    } else {
        const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        if (runtimeDir == nullptr || *runtimeDir == '\0') {
            return false;
        }
        // With XDG_RUNTIME_DIR=/run/user/1000, the name wayland-0 becomes
        // /run/user/1000/wayland-0.
        path = std::string(runtimeDir) + "/" + name;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a socket counts too.
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace platform
