#pragma once

#include "platform/WakeSource.h"

#include <QDBusConnection>

// Wakes as the system's login manager reports them: logind's PrepareForSleep(false) on the
// system bus, sent when the machine has resumed. Only the login manager's own messages count.
class LogindWakeSource : public WakeSource
{
    Q_OBJECT
public:
    // `bus` is the system bus in the application; tests hand in a private bus on which a stand-in
    // owns the login manager's name.
    explicit LogindWakeSource(QDBusConnection bus, QObject* parent = nullptr);
    ~LogindWakeSource() override;

    // Whether the subscription to the login manager's signal was accepted by the bus.
    [[nodiscard]] bool listening() const { return m_listening; }

    static const QString service; // "org.freedesktop.login1"
    static const QString path; // "/org/freedesktop/login1"
    static const QString interface; // "org.freedesktop.login1.Manager"

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};
