#include "fakes/SshServer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString sshdProgram = QStringLiteral("/usr/sbin/sshd");
const QString keygenProgram = QStringLiteral("/usr/bin/ssh-keygen");
// sshd's compiled-in privilege-separation folder; it refuses to start without it.
const QString privsepDir = QStringLiteral("/run/sshd");

// The last byte of a server address counts up from 1 when an address is taken; this one is
// never used by a server, so connections to it are refused.
constexpr int closedHost = 250;

// 127.<a>.<b>.<n>, with <a>.<b> derived from the process id so that test programs running side
// by side use different addresses, and never 127.0.0.x where real services live.
QString loopbackAddress(int host)
{
    const auto pid = static_cast<unsigned>(::getpid());
    return QStringLiteral("127.%1.%2.%3").arg(100 + (pid >> 8) % 100).arg(pid & 0xff).arg(host);
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return false;
    }
    return file.setPermissions(permissions);
}

} // namespace

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    stop();
}

QString SshServer::unavailableReason()
{
    if (::geteuid() != 0) {
        return QStringLiteral("needs root: sshd must listen on port 22 and accept logins as root");
    }
    if (!QFile::exists(sshdProgram)) {
        return QStringLiteral("the OpenSSH server (%1) is not installed").arg(sshdProgram);
    }
    return {};
}

QString SshServer::closedAddress()
{
    return loopbackAddress(closedHost);
}

bool SshServer::start()
{
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Test programs run side by side: another one may make the folder first.
    if (::mkdir(QFile::encodeName(privsepDir).constData(), 0755) != 0 && errno != EEXIST) {
        m_error = QStringLiteral("cannot make %1").arg(privsepDir);
        return false;
    }
    if (!QFile::exists(m_dir.filePath(QStringLiteral("host_ed25519"))) && !makeHostKey()) {
        return false;
    }
    if (!m_address.isEmpty()) {
        return writeConfig() && launch();
    }
    // Another program's server may hold an address; move on to the next one.
    for (int host = 1; host < closedHost; ++host) {
        m_address = loopbackAddress(host);
        if (writeConfig() && launch()) {
            return true;
        }
        if (!m_error.contains(QLatin1String("Address already in use"))) {
            break;
        }
    }
    m_address.clear();
    return false;
}

void SshServer::stop()
{
    if (m_sshd.state() == QProcess::NotRunning) {
        return;
    }
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000)) {
        m_sshd.kill();
        m_sshd.waitForFinished();
    }
}

bool SshServer::restartWithNewHostKey()
{
    stop();
    QFile::remove(m_dir.filePath(QStringLiteral("host_ed25519")));
    QFile::remove(m_dir.filePath(QStringLiteral("host_ed25519.pub")));
    return makeHostKey() && start();
}

void SshServer::authorize(const QString& publicKeyLine)
{
    writeFile(m_dir.filePath(QStringLiteral("authorized_keys")), publicKeyLine.toUtf8() + '\n',
        QFile::ReadOwner | QFile::WriteOwner);
}

QString SshServer::hostKey() const
{
    QFile file(m_dir.filePath(QStringLiteral("host_ed25519.pub")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // "type base64 comment" → "type base64", the form a known-hosts line carries.
    const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char(' '));
    return fields.mid(0, 2).join(QLatin1Char(' '));
}

bool SshServer::makeHostKey()
{
    QProcess keygen;
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    keygen.start(keygenProgram,
        { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
            QStringLiteral("-C"), QStringLiteral("test-host"), QStringLiteral("-f"),
            m_dir.filePath(QStringLiteral("host_ed25519")) });
    if (!keygen.waitForFinished(10000) || keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0) {
        m_error = QStringLiteral("ssh-keygen failed: ") + QString::fromUtf8(keygen.readAll());
        return false;
    }
    return true;
}

bool SshServer::writeConfig()
{
    const QString config = QStringLiteral("ListenAddress %1:22\n"
                                          "HostKey %2\n"
                                          "AuthorizedKeysFile %3\n"
                                          "PidFile none\n"
                                          "AllowUsers root\n"
                                          "PermitRootLogin prohibit-password\n"
                                          "PubkeyAuthentication yes\n"
                                          "PasswordAuthentication no\n"
                                          "KbdInteractiveAuthentication no\n"
                                          "UsePAM no\n"
                                          // The temporary folder is not laid out like a home folder.
                                          "StrictModes no\n"
                                          "PrintMotd no\n"
                                          "PrintLastLog no\n"
                                          "X11Forwarding no\n"
                                          "AllowTcpForwarding no\n"
                                          "AllowAgentForwarding no\n"
                                          "PermitTunnel no\n"
                                          "LogLevel INFO\n"
                                          // bash reads the startup file in HOME for a command that
                                          // came over ssh. Root's, on a developer's machine, may
                                          // start whole tool chains: seconds for every login, and
                                          // half a minute under load. This folder has none.
                                          "SetEnv HOME=%4\n")
                               .arg(m_address, m_dir.filePath(QStringLiteral("host_ed25519")),
                                   m_dir.filePath(QStringLiteral("authorized_keys")), m_dir.path());
    if (!writeFile(
            m_dir.filePath(QStringLiteral("sshd_config")), config.toUtf8(), QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("cannot write the sshd configuration");
        return false;
    }
    return true;
}

bool SshServer::launch()
{
    m_sshd.setProcessChannelMode(QProcess::MergedChannels);
    m_sshd.setStandardInputFile(QProcess::nullDevice());
    // A test program that crashes or is killed runs no destructor; sshd must not outlive it
    // and keep holding its address.
    const pid_t parent = ::getpid();
    m_sshd.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Already orphaned before the request took hold.
        if (::getppid() != parent) {
            ::_exit(1);
        }
    });
    m_sshd.start(sshdProgram,
        { QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
            m_dir.filePath(QStringLiteral("sshd_config")) });
    if (!m_sshd.waitForStarted(10000)) {
        m_error = QStringLiteral("sshd could not be started: ") + m_sshd.errorString();
        return false;
    }
    // sshd says so on its standard error once the socket listens (-e).
    QByteArray said;
    while (!said.contains("Server listening on")) {
        if (!m_sshd.waitForReadyRead(10000)) {
            m_sshd.waitForFinished(1000);
            said += m_sshd.readAll();
            stop();
            m_error = QStringLiteral("sshd did not start listening on %1: %2").arg(m_address, QString::fromUtf8(said));
            return false;
        }
        said += m_sshd.readAll();
    }
    return true;
}
