/*
 * Asks an X11 window manager to keep a window out of the taskbar and pager by adding the
 * _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER atoms to the window's _NET_WM_STATE
 * property through XCB. The states already on the window are read first and kept. It returns
 * without change on other platforms, without a native handle or connection, or when an atom cannot
 * be interned.
 */
#include "shell/TaskbarHints.h"

#include <QGuiApplication>
#include <QList>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr xcb_atom_t noAtom = XCB_ATOM_NONE;

// XCB replies are allocated with malloc and must be released with free(), so the unique_ptrs here
// use this deleter.
struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

// only_if_exists is 0, so the server creates the atom when needed; a failed request yields
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : noAtom;
}

} // namespace

namespace TaskbarHints {

void skipTaskbarAndPager(QWidget* window)
{
    // windowHandle() is checked before winId() so a window with no native handle yet is skipped
    // rather than given one here.
    if (!window || !window->windowHandle() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == noAtom || skipTaskbar == noAtom || skipPager == noAtom) {
        return;
    }

    // Whatever states are set already stay.
    QList<xcb_atom_t> states;
    // Reads up to 1024 32-bit values of the current state list.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    // Only a 32-bit ATOM reply is used; a missing or differently typed property starts from an
    // empty list.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so dividing by the 4-byte atom size gives the count.
        const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
        states = QList<xcb_atom_t>(values, values + count);
    }
    // Each skip atom is added once, so calling this again leaves the list unchanged.
    for (const xcb_atom_t wanted : { skipTaskbar, skipPager }) {
        if (!states.contains(wanted)) {
            states.append(wanted);
        }
    }
    // The whole list is written back in replace mode, and the flush sends the request at once.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
        static_cast<uint32_t>(states.size()), states.constData());
    xcb_flush(connection);
}

} // namespace TaskbarHints
