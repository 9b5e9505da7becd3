#pragma once

#include "provider/SSHRunner.h"

#include <QString>

#include <chrono>

class Clock;

// SSHRunner over the system's own OpenSSH client. The key pair and the known-hosts file live in
// a folder of their own (the state folder's "ssh" in the application). ssh and ssh-keygen are
// started with argument lists, never through a shell.
class SystemSSH : public SSHRunner
{
public:
    // How long one remote command may take, connection included.
    static constexpr std::chrono::milliseconds timeout { 30'000 };

    // `clock` times the commands; it must outlive every command started here.
    SystemSSH(QString dir, Clock& clock, QString executable = QStringLiteral("/usr/bin/ssh"));

    [[nodiscard]] const QString& dir() const { return m_dir; }
    [[nodiscard]] const QString& executable() const { return m_executable; }
    // The private key; the public key is the same path with ".pub".
    [[nodiscard]] QString keyPath() const;
    [[nodiscard]] QString knownHostsPath() const;

    QCoro::Task<QString> publicKey() override;
    void forget(const QString& address) override;
    QCoro::Task<SSHResult> run(QString command, QString address, CancelToken token) override;

    // Whether ssh would take `address` as a host and nothing else: letters, digits, dots,
    // hyphens and colons, not starting with a hyphen.
    [[nodiscard]] static bool isPlainAddress(const QString& address);

private:
    [[nodiscard]] QStringList arguments(const QString& command, const QString& address) const;

    QString m_dir;
    Clock* m_clock;
    QString m_executable;
};
