#include "provider/SystemSSH.h"

#include "platform/Brand.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/OnceSlot.h"
#include "platform/Paths.h"
#include "provider/SSHKeyError.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QString keygenProgram = QStringLiteral("/usr/bin/ssh-keygen");

// ssh-keygen makes an ed25519 key in milliseconds; the limit only keeps a wedged tool from
// holding the build forever.
constexpr auto keygenLimit = 30s;

// A terminated ssh gets this long to close its connection before it is killed.
constexpr auto terminateGrace = 3s;

using ResultSlot = std::shared_ptr<OnceSlot<SSHResult>>;

SSHResult resultOf(QProcess& process, int exitCode, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit) {
        return SSHResult::unreachable();
    }
    if (exitCode == 0) {
        return SSHResult::output(QString::fromUtf8(process.readAllStandardOutput()));
    }
    if (exitCode == 255) {
        return SSHResult::unreachable();
    }
    return SSHResult::failed(QString::fromUtf8(process.readAllStandardError()).trimmed());
}

// Offers `unreachable` once `limit` has passed, unless `stop` is cancelled first.
QCoro::Task<> expireAfter(Clock* clock, std::chrono::milliseconds limit, CancelToken stop, ResultSlot slot)
{
    try {
        co_await clock->sleep(limit, stop);
    } catch (const Cancelled&) {
        co_return;
    }
    slot->offer(SSHResult::unreachable());
}

// Ends a process whose outcome is already decided, without waiting for it: a still running ssh
// is asked to stop, killed if it lingers, and the object goes once the child has been reaped.
// Its earlier handlers may still fire; they only offer to a slot that is already settled.
void dispose(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
    process->terminate();
    QTimer::singleShot(terminateGrace, process, [process] { process->kill(); });
}

} // namespace

SystemSSH::SystemSSH(QString dir, Clock& clock, QString executable)
    : m_dir(std::move(dir))
    , m_clock(&clock)
    , m_executable(std::move(executable))
{
}

QString SystemSSH::keyPath() const
{
    return QDir(m_dir).filePath(QStringLiteral("id_ed25519"));
}

QString SystemSSH::knownHostsPath() const
{
    return QDir(m_dir).filePath(QStringLiteral("known_hosts"));
}

bool SystemSSH::isPlainAddress(const QString& address)
{
    if (address.isEmpty() || address.startsWith(QLatin1Char('-'))) {
        return false;
    }
    for (const QChar c : address) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':');
        if (!plain) {
            return false;
        }
    }
    return true;
}

QStringList SystemSSH::arguments(const QString& command, const QString& address) const
{
    return {
        QStringLiteral("-i"),
        keyPath(),
        QStringLiteral("-o"),
        QStringLiteral("IdentitiesOnly=yes"),
        QStringLiteral("-o"),
        QStringLiteral("BatchMode=yes"),
        QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=accept-new"),
        QStringLiteral("-o"),
        QStringLiteral("UserKnownHostsFile=\"%1\"").arg(knownHostsPath()),
        QStringLiteral("-o"),
        QStringLiteral("HashKnownHosts=no"),
        QStringLiteral("-o"),
        QStringLiteral("ConnectTimeout=10"),
        QStringLiteral("-o"),
        QStringLiteral("ServerAliveInterval=5"),
        QStringLiteral("-o"),
        QStringLiteral("ServerAliveCountMax=2"),
        // With the user name in front, nothing in the address can read as an option of ssh.
        QStringLiteral("root@") + address,
        command,
    };
}

QCoro::Task<QString> SystemSSH::publicKey()
{
    // Copied first: nothing below may touch `this` once the coroutine has suspended.
    const QString dir = m_dir;
    const QString key = keyPath();

    if (!QFileInfo::exists(key)) {
        // The key's folder sits in the state folder, which holds other secrets too: when the key
        // comes first, the state folder is made the user's alone as well. An existing parent is
        // left as it is; it need not be ours to tighten.
        const QString parent = QFileInfo(dir).absolutePath();
        const bool parentReady = QFileInfo::exists(parent) || Paths::makePrivateDir(parent);
        if (!parentReady || !Paths::makePrivateDir(dir)) {
            throw std::runtime_error("the folder of the SSH key could not be made private");
        }
        QProcess keygen;
        keygen.setStandardInputFile(QProcess::nullDevice());
        keygen.setStandardOutputFile(QProcess::nullDevice());
        keygen.setStandardErrorFile(QProcess::nullDevice());
        const QStringList arguments {
            QStringLiteral("-q"),
            QStringLiteral("-t"),
            QStringLiteral("ed25519"),
            QStringLiteral("-N"),
            QString(),
            QStringLiteral("-C"),
            Brand::name,
            QStringLiteral("-f"),
            key,
        };
        if (!co_await qCoro(keygen).start(keygenProgram, arguments)) {
            throw std::runtime_error("ssh-keygen could not be started");
        }
        if (!co_await qCoro(keygen).waitForFinished(keygenLimit)) {
            keygen.kill();
            keygen.waitForFinished();
            throw SSHKeyError();
        }
        if (keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0) {
            throw SSHKeyError();
        }
    }

    QFile file(key + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the public SSH key could not be read");
    }
    co_return QString::fromUtf8(file.readAll()).trimmed();
}

void SystemSSH::forget(const QString& address)
{
    // An empty address would match every line without a host field.
    if (address.isEmpty()) {
        return;
    }
    QFile file(knownHostsPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // A file that is not UTF-8 is left alone: rewriting it would replace the bytes of every
    // line it keeps.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(file.readAll());
    file.close();
    if (decoder.hasError()) {
        return;
    }

    const QString bracketed = QLatin1Char('[') + address + QStringLiteral("]:22");
    QStringList kept;
    bool dropped = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype end = 0;
        while (end < line.size() && line[end] != QLatin1Char(' ') && line[end] != QLatin1Char('\t')) {
            ++end;
        }
        const QStringList names = line.first(end).split(QLatin1Char(','));
        if (!line.isEmpty() && (names.contains(address) || names.contains(bracketed))) {
            dropped = true;
            continue;
        }
        kept.append(line);
    }
    if (!dropped) {
        return;
    }
    QSaveFile out(knownHostsPath());
    if (!out.open(QIODevice::WriteOnly)) {
        return;
    }
    out.write(kept.join(QLatin1Char('\n')).toUtf8());
    out.commit();
}

QCoro::Task<SSHResult> SystemSSH::run(QString command, QString address, CancelToken token)
{
    if (token.isCancelled()) {
        co_return SSHResult::unreachable();
    }
    if (!isPlainAddress(address)) {
        // Nothing that is not a plain host name or IP address reaches ssh's command line.
        co_return SSHResult::unreachable();
    }
    if (command.trimmed().isEmpty()) {
        // ssh would open a login shell instead of running nothing.
        co_return SSHResult::failed(QString());
    }

    auto slot = OnceSlot<SSHResult>::make();
    auto* process = new QProcess;
    process->setProgram(m_executable);
    process->setArguments(arguments(command, address));
    process->setStandardInputFile(QProcess::nullDevice());
    // QProcess drains both pipes while ssh runs, so a large output never stalls it.
    QObject::connect(process, &QProcess::finished, process,
        [process, slot](int code, QProcess::ExitStatus status) { slot->offer(resultOf(*process, code, status)); });
    QObject::connect(process, &QProcess::errorOccurred, process, [slot](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            slot->offer(SSHResult::unreachable());
        }
    });
    const auto cancelled = token.onCancel(process, [slot] { slot->offer(SSHResult::unreachable()); });

    CancelToken stopTimer;
    process->start();
    auto timer = expireAfter(m_clock, timeout, stopTimer, slot);

    // The first of exit, launch failure, time-out and cancellation decides; `this` is not used
    // from here on, so a runner destroyed meanwhile does no harm.
    SSHResult result = co_await slot->wait();
    stopTimer.cancel();
    QObject::disconnect(cancelled);
    dispose(process);
    co_return result;
}
