#pragma once

#include "fakes/ManualClock.h"
#include "provider/SSHRunner.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// An SSH runner whose answers the test computes when each command is run, usually from the time
// on a manual clock ("unreachable for the first five minutes, then step 3"). Each call may take
// time on that clock, as a real one does until its time-out. Every call and every forgotten
// address is recorded.
class ScriptedSSH : public SSHRunner
{
public:
    struct Call
    {
        QString command;
        QString address;
        // When the command was started.
        QDateTime at;
    };

    explicit ScriptedSSH(ManualClock& clock);

    // Computes the result of a command; none set: every command is unreachable.
    std::function<SSHResult(const QString& command, const QString& address)> answer;
    // How long each command takes on the clock before it answers.
    std::chrono::milliseconds callTime { 0 };
    // The application's public key; none makes publicKey() throw SSHKeyError.
    std::optional<QString> key = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIScriptedKeyForTests Skerrow");
    QList<Call> calls;
    QStringList forgotten;

    // The calls of `command`.
    [[nodiscard]] QList<Call> callsOf(const QString& command) const;

    QCoro::Task<QString> publicKey() override;
    void forget(const QString& address) override;
    QCoro::Task<SSHResult> run(QString command, QString address, CancelToken token) override;

private:
    ManualClock& m_clock;
};
