/*
 * Creates and removes a network namespace per test by running iproute2's ip, and binds sockets
 * inside it by briefly moving the calling thread there with setns. Every ip call goes through
 * command(), which records the first failure in m_error; after that, later steps do nothing and
 * return false, so error() names the step that failed. Namespace names carry the process id, which
 * lets a new object remove namespaces and /etc/netns folders left by processes that no longer
 * exist. run() waits for a child process on a local event loop, so listeners on the test's thread
 * keep serving it.
 */
#include "fakes/NetNamespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString etcDir(const QString& name)
{
    // Files in this folder take the place of the same files under /etc for commands started
    // through ip netns exec.
    return QStringLiteral("/etc/netns/") + name;
}

// Keeps a descriptor of the thread's current network namespace and steps back into it.
class NamespaceStep
{
public:
    // The thread's own namespace is opened before switching; setns changes only the calling
    // thread, and this descriptor is the way back.
    explicit NamespaceStep(const QString& name)
        : m_home(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int target = ::open(("/run/netns/" + name.toUtf8()).constData(), O_RDONLY | O_CLOEXEC);
        // m_inside is true only when both descriptors opened and setns succeeded; otherwise the
        // thread stayed where it was.
        m_inside = m_home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        // The target descriptor is no longer needed once the thread has joined the namespace.
        if (target >= 0) {
            ::close(target);
        }
    }
    ~NamespaceStep()
    {
        // It steps back only if it went in.
        if (m_inside && ::setns(m_home, CLONE_NEWNET) != 0) {
            // A test thread left in the wrong namespace would make every later test lie.
            qFatal("could not step back into the test's own network namespace");
        }
        if (m_home >= 0) {
            ::close(m_home);
        }
    }
    NamespaceStep(const NamespaceStep&) = delete;
    NamespaceStep& operator=(const NamespaceStep&) = delete;

    // Callers must check this before creating sockets, since a false value means they would land
    // in the test's own namespace.
    [[nodiscard]] bool inside() const { return m_inside; }

private:
    int m_home;
    bool m_inside = false;
};

} // namespace

QString NetNamespace::unavailableReason()
{
    // Creating and entering namespaces needs an effective user id of 0.
    if (::geteuid() != 0) {
        return QStringLiteral("network namespace tests need root (CI runs them as root)");
    }
    // ip is looked for in PATH and then at the two usual sbin paths.
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() && !QFile::exists(QStringLiteral("/usr/sbin/ip"))
        && !QFile::exists(QStringLiteral("/sbin/ip"))) {
        return QStringLiteral("network namespace tests need iproute2's ip");
    }
    // An empty string is the signal that the tests may run.
    return {};
}

namespace {

// True for "skrw-<pid>-…" whose process is gone: left by a test run that crashed before its
// clean-up. Only names of this form are ever touched.
bool isStale(const QString& name)
{
    // For "skrw-1234-a" the parts are "skrw", "1234" and "a", so the pid is 1234, and the name is
    // stale when /proc/1234 does not exist; a tag containing '-' only adds parts.
    const QStringList parts = name.split(QLatin1Char('-'));
    bool ok = false;
    // A name with fewer than three parts, another prefix or a non-numeric pid leaves ok false and
    // is never treated as stale.
    const qint64 pid = parts.size() >= 3 && parts.first() == QLatin1String("skrw") ? parts.at(1).toLongLong(&ok) : 0;
    return ok && pid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

void removeStale()
{
    // System is included so that entries that are not regular files are listed as well.
    const QStringList names = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        if (isStale(name)) {
            // Its output is not checked, and the folder is removed even if the delete fails.
            QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), name });
            QDir(etcDir(name)).removeRecursively();
        }
    }
    // A crash between removing a namespace and its files leaves the files alone.
    const QStringList folders = QDir(QStringLiteral("/etc/netns")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        if (isStale(name)) {
            QDir(etcDir(name)).removeRecursively();
        }
    }
}

} // namespace

NetNamespace::NetNamespace(const QString& tag)
    : m_name(QStringLiteral("skrw-%1-%2").arg(QCoreApplication::applicationPid()).arg(tag))
{
    // Stale names of other processes are cleared before this one is created.
    removeStale();
    // A namespace of this name can only be left over from a crashed run of this very process id.
    QProcess stale;
    // Output is discarded because this delete normally fails when no earlier namespace exists.
    stale.setStandardOutputFile(QProcess::nullDevice());
    stale.setStandardErrorFile(QProcess::nullDevice());
    stale.start(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), m_name });
    stale.waitForFinished(30000);
    // Its files too: a hosts or resolv.conf of that earlier run must not leak into this one.
    QDir(etcDir(m_name)).removeRecursively();
    // m_created records whether the destructor has a namespace to delete; a failed add also sets
    // m_error.
    m_created = command(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("add"), m_name });
    if (m_created) {
        ip({ QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") });
    }
}

NetNamespace::~NetNamespace()
{
    // A namespace that was never added is not deleted, so another process's namespace of the same
    // name is left alone.
    if (m_created) {
        QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), m_name });
    }
    QDir(etcDir(m_name)).removeRecursively();
}

bool NetNamespace::command(const QString& program, const QStringList& args)
{
    // After the first failure nothing else is run, so error() keeps naming that first step.
    if (!m_error.isEmpty()) {
        return false;
    }
    QProcess process;
    process.start(program, args);
    // A program that does not start, runs past 30 s, crashes or exits non-zero all count as
    // failure; the message is the command line followed by its trimmed stderr.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool NetNamespace::ip(const QStringList& args)
{
    // For args "link set x up" this runs "ip -n <name> link set x up".
    return command(QStringLiteral("ip"), QStringList { QStringLiteral("-n"), m_name } + args);
}

bool NetNamespace::exec(const QStringList& args)
{
    return command(
        QStringLiteral("ip"), QStringList { QStringLiteral("netns"), QStringLiteral("exec"), m_name } + args);
}

bool NetNamespace::writeEtc(const QString& file, const QByteArray& content)
{
    if (!m_error.isEmpty()) {
        return false;
    }
    // The folder is created on demand because ip netns add does not make it.
    QDir().mkpath(etcDir(m_name));
    QFile out(etcDir(m_name) + QLatin1Char('/') + file);
    // A short write counts as failure just like an open that fails.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size()) {
        m_error = QStringLiteral("cannot write ") + out.fileName();
        return false;
    }
    return true;
}

bool NetNamespace::linkTo(NetNamespace& other, const QString& here, const QString& there)
{
    // The other namespace's failure is copied here, so this object's error() explains why linking
    // was skipped.
    if (!other.ok()) {
        m_error = other.error();
        return false;
    }
    // The veth pair is made in this namespace and its peer is moved straight into the other one by
    // "netns".
    return ip({ QStringLiteral("link"), QStringLiteral("add"), here, QStringLiteral("type"), QStringLiteral("veth"),
        QStringLiteral("peer"), QStringLiteral("name"), there, QStringLiteral("netns"), other.name() });
}

int NetNamespace::listen(const QHostAddress& address, quint16 port) const
{
    // The step lives until return, so the socket is created inside the namespace and the thread
    // steps back afterwards; the socket stays bound there.
    NamespaceStep step(m_name);
    // Only IPv4 addresses are supported; anything else returns -1 after stepping back.
    if (!step.inside() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // Port and address are converted to network byte order as sockaddr_in requires.
    at.sin_addr.s_addr = htonl(address.toIPv4Address());
    // On failure the descriptor is closed here; on success the caller owns it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

NetNamespace::Run NetNamespace::run(const QString& program, const QStringList& args, int timeoutMs) const
{
    Run result;
    QProcess process;
    process.start(
        QStringLiteral("ip"), QStringList { QStringLiteral("netns"), QStringLiteral("exec"), m_name, program } + args);
    // The test's own listeners live on this thread's event loop, so wait without blocking it.
    QEventLoop loop;
    // The loop ends on whichever comes first: the process finishes, it fails to start or run, or
    // the timeout fires.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A process that already failed to start has emitted its error before the loop, so entering
    // the loop would only wait for the timeout.
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        // Still running after the wait means the timeout fired: the process is killed, err says so
        // and exitCode stays -1.
        process.kill();
        process.waitForFinished(5000);
        result.err = "timed out";
        return result;
    }
    // A crash is reported as -1, the same value as a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err += process.readAllStandardError();
    return result;
}
