/*
 * Plays the host side of the StatusNotifierItem protocol for a test. TrayWatcher lives on its own
 * thread with its own session-bus connection, "trayWatcher". It claims the watcher service, says a
 * host is registered and records each item service that registers. TrayHost starts it in the
 * constructor, waiting until serve() returns, and takes it down in the reverse order in the
 * destructor. Reads and calls to the first recorded item go out on a second connection,
 * "trayHost", and are awaited with QTest::qWaitFor, so the event loop keeps running for the item
 * on the main thread. The item list is behind a mutex because the watcher thread appends to it
 * while the main thread reads it.
 */
#include "fakes/TrayHost.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QTest>
#include <QtEndian>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

struct Pixmap
{
    int width = 0;
    int height = 0;
    QByteArray data;
};

// Reads an array of (width, height, bytes) structures, the shape IconPixmap has and the one nested
// in ToolTip. The argument must sit at the array, and afterwards it sits just past it, so a caller
// can go on reading the fields that follow.
QList<Pixmap> readPixmaps(const QDBusArgument& argument)
{
    QList<Pixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.data;
        argument.endStructure();
        pixmaps.append(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

// Gives the reply only when the call finished within timeoutMs and came back as a method reply. An
// error reply and a timeout both give nullopt. qWaitFor processes events while it waits, which
// lets the watcher learn that the call finished.
std::optional<QDBusMessage> waitFor(const QDBusPendingCall& pending, int timeoutMs)
{
    QDBusPendingCallWatcher watcher(pending);
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, timeoutMs)) {
        return std::nullopt;
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    return reply;
}

} // namespace

// The stand-in watcher, served on its own thread and connection.
class TrayWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool serve()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("trayWatcher")));
        // The object is registered before the name is claimed, so a client that finds the name can
        // already call it. False when either step fails, and the constructor keeps that in
        // m_serving.
        return m_bus->registerObject(watcherPath, this, QDBusConnection::ExportAllContents)
            && m_bus->registerService(watcherService);
    }
    void leave()
    {
        // Disconnecting by name matters: connectToBus hands back an existing connection of the
        // same name, so a later TrayHost gets a fresh one.
        if (m_bus) {
            m_bus->unregisterService(watcherService);
            m_bus->unregisterObject(watcherPath);
            QDBusConnection::disconnectFromBus(m_bus->name());
            m_bus.reset();
        }
    }

    // Constant answers: with a host reported as registered, Qt publishes its tray icon over D-Bus.
    [[nodiscard]] bool hostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }
    [[nodiscard]] QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public Q_SLOTS:
    // Runs on the watcher thread when a D-Bus call arrives. A service that registers twice is
    // listed twice.
    void RegisterStatusNotifierItem(const QString& service)
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }
    void RegisterStatusNotifierHost(const QString&) { }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    mutable QMutex m_mutex;
    QStringList m_items;
};

TrayHost::TrayHost()
    : m_watcher(new TrayWatcher)
    , m_host(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("trayHost")))
{
    // The thread's event loop must be running before the blocking queued call below, or that call
    // would wait forever.
    m_thread.start();
    m_watcher->moveToThread(&m_thread);
    // Blocking, so the watcher is on the bus and m_serving is final before the constructor returns
    // and the first tray icon looks for a host.
    QMetaObject::invokeMethod(
        m_watcher, [this] { m_serving = m_watcher->serve(); }, Qt::BlockingQueuedConnection);
}

TrayHost::~TrayHost()
{
    // The connection and the object belong to the watcher thread, so both are let go there. The
    // calls block, so both steps are done before the thread is told to quit.
    QMetaObject::invokeMethod(
        m_watcher, [this] { m_watcher->leave(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        m_watcher, [this] { delete m_watcher; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Drops the named host connection so that the next TrayHost connects afresh.
    QDBusConnection::disconnectFromBus(m_host.name());
}

QStringList TrayHost::items() const
{
    return m_watcher->items();
}

bool TrayHost::waitForItem(int timeoutMs)
{
    // True as soon as any item has registered; false once timeoutMs has passed.
    return QTest::qWaitFor([this] { return !items().isEmpty(); }, timeoutMs);
}

std::optional<QVariant> TrayHost::property(const QString& name, int timeoutMs)
{
    if (items().isEmpty()) {
        return std::nullopt;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        items().constFirst(), itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << itemInterface << name;
    // The local wait runs 500 ms past the D-Bus timeout, so a call that D-Bus times out comes back
    // as an error reply rather than as a local timeout.
    const auto reply = waitFor(m_host.asyncCall(get, timeoutMs), timeoutMs + 500);
    if (!reply || reply->arguments().isEmpty()) {
        return std::nullopt;
    }
    // Get wraps the value in a variant. Structured values stay QDBusArgument for the callers to
    // read apart.
    return qvariant_cast<QDBusVariant>(reply->arguments().constFirst()).variant();
}

std::optional<QString> TrayHost::toolTipTitle()
{
    const auto value = property(QStringLiteral("ToolTip"));
    if (!value || !value->canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value->value<QDBusArgument>();
    QString iconName;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> iconName;
    // ToolTip is (icon name, pixmaps, title, description). The pixmaps are read only to get past
    // them to the title.
    readPixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return title;
}

QImage TrayHost::iconPixmap()
{
    const auto value = property(QStringLiteral("IconPixmap"));
    if (!value || !value->canConvert<QDBusArgument>()) {
        return {};
    }
    const QList<Pixmap> pixmaps = readPixmaps(value->value<QDBusArgument>());
    const Pixmap* largest = nullptr;
    for (const Pixmap& pixmap : pixmaps) {
        // Picks the widest image; on a tie the earlier one stays. An empty list leaves none, and a
        // null image is returned.
        if (!largest || pixmap.width > largest->width) {
            largest = &pixmap;
        }
    }
    // Every pixel takes four bytes, so a 16×16 image needs at least 1024 bytes; anything shorter
    // gives a null image.
    if (!largest || largest->data.size() < qsizetype(largest->width) * largest->height * 4) {
        return {};
    }
    // The protocol's pixels are ARGB32 in network byte order.
    QImage image(largest->width, largest->height, QImage::Format_ARGB32);
    const auto* bytes = reinterpret_cast<const uchar*>(largest->data.constData());
    for (int y = 0; y < largest->height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < largest->width; ++x) {
            // Each pixel starts at byte (y·width + x)·4, counted in qsizetype. For width 16, the
            // pixel at x=1, y=2 starts at byte 132. qFromBigEndian turns it into the host-order
            // ARGB word that Format_ARGB32 stores.
            line[x] = qFromBigEndian<quint32>(bytes + (qsizetype(y) * largest->width + x) * 4);
        }
    }
    return image;
}

bool TrayHost::call(const QString& method, int x, int y, int timeoutMs)
{
    if (items().isEmpty()) {
        return false;
    }
    // x and y go out as two 32-bit ints. The result is true only for a method reply; an error
    // reply or a timeout gives false.
    QDBusMessage message = QDBusMessage::createMethodCall(items().constFirst(), itemPath, itemInterface, method);
    message << x << y;
    return waitFor(m_host.asyncCall(message, timeoutMs), timeoutMs + 500).has_value();
}

#include "TrayHost.moc"
