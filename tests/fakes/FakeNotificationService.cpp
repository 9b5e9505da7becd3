/*
 * Serves the desktop notification interface from a D-Bus connection opened under a name unique to
 * each instance, so tearing down one instance leaves the others' connections untouched. The
 * constructor opens the connection, exports this object's slots and then claims the well-known
 * service name; the destructor undoes both and closes the connection. Notify() numbers and records
 * each notice, then signals notified().
 */
#include "fakes/FakeNotificationService.h"

#include <QUuid>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

QString uniqueConnectionName()
{
    return QStringLiteral("stand-in-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

FakeNotificationService::FakeNotificationService(QStringList capabilities, QObject* parent)
    : QObject(parent)
    , m_connectionName(uniqueConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
    , m_capabilities(std::move(capabilities))
{
    // Evaluation stops at the first failing step, leaving m_registered false. The object is
    // exported before the name is claimed, so any client that sees the name can already call it.
    m_registered = m_bus.isConnected() && m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(serviceName);
}

FakeNotificationService::~FakeNotificationService()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
    }
    // The named connection is closed whether or not registration succeeded.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QStringList FakeNotificationService::GetCapabilities()
{
    return m_capabilities;
}

uint FakeNotificationService::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
    int expire_timeout)
{
    // A replacement keeps the id it replaces and does not advance the counter: new, new, then
    // replace 1 gives ids 1, 2, 1, and the next new notice gets 3.
    const uint id = replaces_id != 0 ? replaces_id : m_next++;
    m_received.append({ app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id });
    // The signal is emitted after recording, so a handler already finds the notice in received().
    Q_EMIT notified();
    return id;
}

void FakeNotificationService::CloseNotification(uint) { }

// QtDBus sends the reference parameters as output arguments, after the returned name.
QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    vendor = QStringLiteral("Skerrow tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("stand-in");
}
