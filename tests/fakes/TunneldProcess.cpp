/*
 * Runs the helper script as a child process with an environment set up for the test. The
 * constructor settles the script and the API address once. start() builds the environment and
 * launches the script, and stop() or the destructor ends it. The remaining readers look at files:
 * the temporary record folder and the helper's run/status. waitForStatus polls with the event loop
 * running.
 */
#include "fakes/TunneldProcess.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <csignal>

TunneldProcess::TunneldProcess(QString helperDir)
    : TunneldProcess(std::move(helperDir), Options {})
{
}

TunneldProcess::TunneldProcess(QString helperDir, Options options)
    : m_helperDir(std::move(helperDir))
    , m_options(std::move(options))
{
    // With no script given, the copies go into m_bin and the script then points at its copy there,
    // so the helper finds the engine beside it.
    if (m_options.script.isEmpty()) {
        QStringList names { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") };
        QStringList from { resource(names.at(0)), resource(names.at(1)) };
        if (m_options.withSingBox) {
            names << QStringLiteral("sing-box");
            from << fakesBin() + QStringLiteral("/sing-box");
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile::copy(from.at(i), m_bin.filePath(names.at(i)));
        }
        m_options.script = m_bin.filePath(QStringLiteral("tunneld.sh"));
    }
    if (m_options.builtInApiAddress) {
        // apiAddress() then reports this fixed address, while start() leaves SKERROW_API_ADDRESS
        // unset.
        m_options.apiAddress = QStringLiteral("127.0.0.1:9097");
    } else if (m_options.apiAddress.isEmpty()) {
        // Picked once, here, so every start() of this instance uses the same address.
        m_options.apiAddress = QStringLiteral("127.0.0.1:%1").arg(freePort());
    }
}

TunneldProcess::~TunneldProcess()
{
    stop();
}

QString TunneldProcess::systemPath()
{
    return QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

QString TunneldProcess::fakesBin()
{
    return QStringLiteral(SKERROW_SOURCE_DIR "/tests/fakes/bin");
}

QString TunneldProcess::resource(const QString& name)
{
    return QStringLiteral(SKERROW_SOURCE_DIR "/resources/") + name;
}

QString TunneldProcess::sourceFile(const QString& relative)
{
    return QStringLiteral(SKERROW_SOURCE_DIR "/") + relative;
}

quint16 TunneldProcess::freePort()
{
    // Listening on port 0 makes the system choose a port. The server closes when it goes out of
    // scope, which leaves the port unused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool TunneldProcess::start()
{
    m_process = std::make_unique<QProcess>();
    // Merged, so output() holds what went to stdout and to stderr.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString system = systemPath();
    // The stand-ins stay on PATH either way: the helper must run only the engine beside it.
    env.insert(QStringLiteral("PATH"), fakesBin() + QLatin1Char(':') + system);
    env.insert(QStringLiteral("SKERROW_HELPER_DIR"), m_helperDir);
    if (m_options.builtInApiAddress) {
        env.remove(QStringLiteral("SKERROW_API_ADDRESS"));
    } else {
        env.insert(QStringLiteral("SKERROW_API_ADDRESS"), m_options.apiAddress);
    }
    env.insert(QStringLiteral("SKERROW_POLL_SECONDS"), QStringLiteral("0.05"));
    env.insert(QStringLiteral("SKERROW_RETRY_SECONDS"), QString::number(m_options.retrySeconds));
    env.insert(QStringLiteral("SKERROW_READY_SECONDS"), QStringLiteral("10"));
    env.insert(QStringLiteral("FAKE_SINGBOX_RECORD"), m_record.path());
    // The host's own resolver is never touched: without a test's resolver configuration the
    // helper finds no systemd-resolved, and the stand-in resolvectl only records.
    env.insert(QStringLiteral("SKERROW_RESOLV_CONF"), m_record.filePath(QStringLiteral("no-resolv.conf")));
    env.insert(QStringLiteral("FAKE_RESOLVECTL_LOG"), recordFile(QStringLiteral("resolvectl")));
    // Inserted last, so the test's own variables win over everything set above.
    env.insert(m_options.environment);
    m_process->setProcessEnvironment(env);
    // The wrapper's first word becomes the program. For wrapper {"nice"} the command is nice
    // /bin/bash <script>; with an empty wrapper the program is /bin/bash itself.
    QStringList arguments = m_options.wrapper;
    arguments << QStringLiteral("/bin/bash") << m_options.script;
    const QString program = arguments.takeFirst();
    m_process->start(program, arguments);
    return m_process->waitForStarted(5000);
}

int TunneldProcess::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        // Never started gives -1; already ended gives the last exit code.
        return m_process ? m_process->exitCode() : -1;
    }
    ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
    // SIGTERM leaves the script 10 s to end. After that it is killed and -1 is returned, as it is
    // after a crash.
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

bool TunneldProcess::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString TunneldProcess::output() const
{
    // readAll consumes what it reads, so each call returns only the output since the previous
    // call.
    return m_process ? QString::fromLocal8Bit(m_process->readAll()) : QString();
}

QString TunneldProcess::recordFile(const QString& name) const
{
    return m_record.filePath(name);
}

int TunneldProcess::singBoxStarts() const
{
    QFile file(recordFile(QStringLiteral("starts")));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // One line per start; no file yet means 0.
    return static_cast<int>(file.readAll().count('\n'));
}

qint64 TunneldProcess::singBoxPid() const
{
    QFile file(recordFile(QStringLiteral("pid")));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // A missing file or text that is not a number both give 0.
    return file.readAll().trimmed().toLongLong();
}

QString TunneldProcess::status() const
{
    QFile file(m_helperDir + QStringLiteral("/run/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A missing status file reads as the empty text.
    return QString::fromUtf8(file.readAll());
}

bool TunneldProcess::waitForStatus(const QString& prefix, int timeoutMs) const
{
    // An empty prefix matches at once, even before a status file exists.
    return QTest::qWaitFor([&] { return status().startsWith(prefix); }, timeoutMs);
}
