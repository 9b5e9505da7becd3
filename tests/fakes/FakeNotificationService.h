#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A stand-in desktop notification service (org.freedesktop.Notifications) on the session bus,
// on a connection of its own, that records every notification it is sent. Run the test on a
// private bus (tests/fakes/with-keyring.sh --no-keyring), never on the user's own.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice
    {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        // The number the service gave it.
        uint id = 0;
    };

    // `capabilities` are what GetCapabilities answers ("body-markup" makes clients escape).
    explicit FakeNotificationService(QStringList capabilities = { QStringLiteral("body") }, QObject* parent = nullptr);
    ~FakeNotificationService() override;

    // The service name is ours on the bus.
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] const QList<Notice>& received() const { return m_received; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

Q_SIGNALS:
    void notified();

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    QStringList m_capabilities;
    QList<Notice> m_received;
    uint m_next = 1;
    bool m_registered = false;
};
