#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// A network namespace of the test's own, removed again (with its /etc/netns folder) when the
// object goes, also when the test fails. Names are unique per process: "skrw-<pid>-<tag>".
// Needs root and iproute2; tests skip with unavailableReason() otherwise.
class NetNamespace
{
public:
    // Why namespaces cannot be made here; empty when they can.
    static QString unavailableReason();

    explicit NetNamespace(const QString& tag);
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    // False once a step failed; error() says which.
    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString& error() const { return m_error; }

    // Runs `ip -n <name> <args...>`.
    bool ip(const QStringList& args);
    // Runs `ip netns exec <name> <args...>` (for tools that have no -n, such as ip tuntap).
    bool exec(const QStringList& args);
    // Writes /etc/netns/<name>/<file>, which `ip netns exec` puts in place of /etc/<file>.
    bool writeEtc(const QString& file, const QByteArray& content);

    // Connects this namespace's `here` to `other`'s `there` with a veth pair.
    bool linkTo(NetNamespace& other, const QString& here, const QString& there);

    // A TCP socket listening inside the namespace on `address`:`port`, made by this thread
    // stepping into the namespace and back; the caller owns the descriptor. -1 on failure.
    [[nodiscard]] int listen(const QHostAddress& address, quint16 port) const;

    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs `program` inside the namespace (under `ip netns exec`) and waits for it.
    [[nodiscard]] Run run(const QString& program, const QStringList& args, int timeoutMs = 60000) const;

private:
    bool command(const QString& program, const QStringList& args);

    QString m_name;
    QString m_error;
    bool m_created = false;
};
