#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

class TrayWatcher;

// A tray host as a StatusNotifierItem desktop shows one, on the session bus of the test (a
// private one: run the test under fakes/with-display.sh). The stand-in
// org.kde.StatusNotifierWatcher says a host is registered and records the items that register,
// so Qt publishes the application's tray icon over D-Bus; the test then reads the item's
// IconPixmap and ToolTip and calls Activate and ContextMenu as a host would.
//
// The watcher answers on a thread of its own: Qt asks it with blocking calls from the main
// thread. The host's own calls to the item go out asynchronously on a connection of their own
// and are waited for with the event loop running, so the item (served on the main thread) can
// answer them.
class TrayHost
{
public:
    // Must be made before the first tray icon of the process: Qt looks for a host only once.
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    [[nodiscard]] bool serving() const { return m_serving; }
    // The bus names of the items that registered.
    [[nodiscard]] QStringList items() const;
    // Waits (running the event loop) until an item registered.
    bool waitForItem(int timeoutMs = 5000);

    // The first item's property `name` as the host reads it; none when the call failed.
    [[nodiscard]] std::optional<QVariant> property(const QString& name, int timeoutMs = 5000);
    // The title of the item's ToolTip.
    [[nodiscard]] std::optional<QString> toolTipTitle();
    // The largest image of the item's IconPixmap.
    [[nodiscard]] QImage iconPixmap();
    // Calls Activate(x, y), ContextMenu(x, y) or SecondaryActivate(x, y) on the item.
    bool call(const QString& method, int x, int y, int timeoutMs = 5000);

private:
    QThread m_thread;
    TrayWatcher* m_watcher = nullptr;
    QDBusConnection m_host;
    bool m_serving = false;
};
