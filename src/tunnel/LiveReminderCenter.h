#pragma once

#include "tunnel/Notifier.h"

#include <QDBusConnection>
#include <QHash>

#include <memory>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). With no bus, or no service on it, nothing is posted and nothing waits long.
// The texts are shown as plain text: where the service would read markup in the body, the
// markup characters are escaped. Each one asks the service to play the desktop's warning sound.
class LiveReminderCenter : public Notifier
{
public:
    // `applicationName` is shown as the sender; `desktopEntry` (the application id) lets the
    // desktop show the application's icon and settings for it.
    LiveReminderCenter(QDBusConnection bus, QString applicationName, QString desktopEntry);

    QCoro::Task<> postNow(QString id, QString title, QString body) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
