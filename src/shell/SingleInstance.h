#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>

#include <chrono>

// One running copy per user session. The first copy owns the session-bus name equal to the
// application id and serves, on the object path "/" in an interface of the same name:
//   Open(as links)  links the system or a later launch asks the application to open
//   Reopen()        the user started the application again
//   Quit()          ends the application (another copy that moves into place asks for it)
// A later launch hands its links (or a reopen) to that copy and ends. Without a session bus
// every copy runs alone. Calls from another user's processes are refused.
class SingleInstance : public QDBusVirtualObject
{
    Q_OBJECT
public:
    enum class Claim {
        // This copy owns the name and serves the calls.
        First,
        // Another copy owns it.
        Taken,
        // There is no session bus (or it refused): this copy runs alone.
        NoBus,
    };

    SingleInstance(QDBusConnection bus, QString applicationId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name unless another copy has it.
    Claim claim();
    [[nodiscard]] bool serving() const { return m_serving; }

    // A later launch: gives the copy that owns the name `links` (Open) or, with none, a Reopen.
    // false when no copy answered within `wait`.
    [[nodiscard]] bool handOver(const QStringList& links, std::chrono::milliseconds wait = std::chrono::seconds(5));

    // The command line's links: every argument that is not an option.
    [[nodiscard]] static QStringList linksIn(const QStringList& arguments);

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

Q_SIGNALS:
    void openRequested(const QStringList& links);
    void reopenRequested();
    void quitRequested();

private:
    [[nodiscard]] bool fromThisUser(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    QString m_applicationId;
    bool m_registered = false;
    bool m_serving = false;
};
