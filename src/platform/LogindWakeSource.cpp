#include "platform/LogindWakeSource.h"

const QString LogindWakeSource::service = QStringLiteral("org.freedesktop.login1");
const QString LogindWakeSource::path = QStringLiteral("/org/freedesktop/login1");
const QString LogindWakeSource::interface = QStringLiteral("org.freedesktop.login1.Manager");

namespace {
const QString signalName = QStringLiteral("PrepareForSleep");
}

LogindWakeSource::LogindWakeSource(QDBusConnection bus, QObject* parent)
    : WakeSource(parent)
    , m_bus(std::move(bus))
{
    // Naming the service makes the bus deliver the signal only when it comes from whoever owns
    // the login manager's name, so no other program can make the tunnel probe on demand.
    m_listening
        = m_bus.isConnected() && m_bus.connect(service, path, interface, signalName, this, SLOT(prepareForSleep(bool)));
}

LogindWakeSource::~LogindWakeSource()
{
    if (m_listening) {
        m_bus.disconnect(service, path, interface, signalName, this, SLOT(prepareForSleep(bool)));
    }
}

void LogindWakeSource::prepareForSleep(bool sleeping)
{
    // True is sent as the machine goes to sleep, false once it is back.
    if (!sleeping) {
        Q_EMIT woke();
    }
}
