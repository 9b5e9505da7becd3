#pragma once

#include <QObject>

// Tells when the machine has woken from sleep. The tunnel model listens so that its next health
// tick probes the tunnel at once instead of waiting out its interval; tests emit woke() on a
// plain WakeSource, the application listens to the system's login manager (LogindWakeSource).
class WakeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The machine has just woken.
    void woke();
};
