// The panel window on a real X server: it asks to stay out of the task bar and the pagers, each
// time it shows (a window manager drops a window's states when it is hidden).
#include "shell/PanelWindow.h"
#include "support/widgets/WidgetHarness.h"

#include <QGuiApplication>
#include <QStringList>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// The names of the window's _NET_WM_STATE atoms, as the server has them.
QStringList states(const QWidget& window)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024), nullptr));
    QStringList names;
    if (!reply || reply->format != 32) {
        return names;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<xcb_get_atom_name_reply_t, FreeReply> name(
            xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), atoms[i]), nullptr));
        if (name) {
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        }
    }
    return names;
}

} // namespace

TEST(PanelWindowOnX11, StaysOutOfTheTaskBarAndThePagersEachTimeItShows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under tests/fakes/with-display.sh";
    PanelWindow panel;
    panel.show();
    WidgetHarness::settle();
    QStringList shown = states(panel);
    EXPECT_TRUE(shown.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")));
    // The platform's own state for a window above the others is kept beside them.
    EXPECT_TRUE(shown.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    // Hidden, the window manager drops the states; shown again, the panel asks again.
    panel.hide();
    WidgetHarness::settle();
    xcb_delete_property(connection(), static_cast<xcb_window_t>(panel.winId()), atom("_NET_WM_STATE"));
    xcb_flush(connection());
    panel.show();
    WidgetHarness::settle();
    shown = states(panel);
    EXPECT_TRUE(shown.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(shown.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")));
}
