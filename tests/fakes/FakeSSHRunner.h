#pragma once

#include "provider/SSHRunner.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

// An SSH runner that runs nothing: each command gets the next result queued for it, then its
// default, then `fallback`. Every run and every forgotten address is recorded.
class FakeSSHRunner : public SSHRunner
{
public:
    struct Run
    {
        QString command;
        QString address;

        friend bool operator==(const Run&, const Run&) = default;
    };

    // The application's public key; none makes publicKey() throw SSHKeyError.
    std::optional<QString> key = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTests Skerrow");
    SSHResult fallback = SSHResult::unreachable();
    QList<Run> runs;
    QStringList forgotten;

    void enqueue(const QString& command, const SSHResult& result);
    void setDefault(const QString& command, const SSHResult& result);

    QCoro::Task<QString> publicKey() override;
    void forget(const QString& address) override;
    QCoro::Task<SSHResult> run(QString command, QString address, CancelToken token) override;

private:
    QHash<QString, std::deque<SSHResult>> m_queued;
    QHash<QString, SSHResult> m_defaults;
};
