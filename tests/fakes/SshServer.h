#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real OpenSSH server for tests: its own host key, configuration and authorized-keys file in
// a temporary folder, listening only on port 22 of a loopback address of its own (127.x.y.z,
// chosen per test process), and accepting key logins as root. Port 22 and root logins need
// root; tests call unavailableReason() and skip when it gives a reason.
class SshServer
{
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Why this machine cannot run the server for this process; empty when it can.
    [[nodiscard]] static QString unavailableReason();
    // A loopback address of this process on which nothing listens: connections are refused.
    [[nodiscard]] static QString closedAddress();

    // Starts sshd and returns once it listens; false (with error()) when it cannot.
    bool start();
    void stop();
    // Stops the server, gives it a fresh host key and starts it again on the same address, as
    // a rebuilt server that got the old one's address would be.
    bool restartWithNewHostKey();

    // Lets the holder of `publicKeyLine` log in as root (replacing any earlier key).
    void authorize(const QString& publicKeyLine);

    [[nodiscard]] const QString& address() const { return m_address; }
    // The server's current host key line ("ssh-ed25519 AAAA…"), as clients record it.
    [[nodiscard]] QString hostKey() const;
    // What went wrong in start(), with sshd's own messages.
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    bool makeHostKey();
    bool writeConfig();
    bool launch();

    QTemporaryDir m_dir;
    QProcess m_sshd;
    QString m_address;
    QString m_error;
};
