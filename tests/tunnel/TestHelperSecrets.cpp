// No secret is ever an argument of a process: every local user can read every command line.
// The helper's scripts run under strace, which records the arguments of every program they
// start, and the record is searched for the control API's secret and the profile's passwords.
#include "fakes/HelperRoot.h"
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/ProcessResult.h"
#include "support/TestFiles.h"

#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// strace arguments that record every program started, with its arguments in full.
QStringList tracing(const QString& log)
{
    return { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
        QStringLiteral("trace=execve"), QStringLiteral("-s"), QStringLiteral("1000000"), QStringLiteral("-o"), log };
}

// Why strace cannot record here, or nothing when it can.
QString traceUnavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        return QStringLiteral("strace is not installed (scripts/bootstrap installs it)");
    }
    QProcess probe;
    probe.start(QStringLiteral("strace"),
        { QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=execve"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("true") });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return QStringLiteral("strace cannot trace processes here (ptrace is not allowed)");
    }
    return {};
}

// Ends what runs under strace: strace itself, sent a signal, would only let go of it.
class EndTraced
{
public:
    explicit EndTraced(const TunneldProcess& helper)
        : m_helper(helper)
    {
    }
    ~EndTraced()
    {
        const QByteArray children = TestFiles::read(QStringLiteral("/proc/%1/task/%1/children").arg(m_helper.pid()));
        for (const QByteArray& child : children.split(' ')) {
            if (child.trimmed().toInt() > 0) {
                ::kill(child.trimmed().toInt(), SIGTERM);
            }
        }
    }
    EndTraced(const EndTraced&) = delete;
    EndTraced& operator=(const EndTraced&) = delete;

private:
    const TunneldProcess& m_helper;
};

// The lines of the record that start a program.
QStringList starts(const QString& log)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(TestFiles::read(log)).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("execve("))) {
            lines.append(line);
        }
    }
    return lines;
}

// The profile's secrets, as they stand in SampleProfile.
QStringList profileSecrets()
{
    const QJsonObject hysteria = SampleProfile::object().value(QStringLiteral("hysteria2")).toObject();
    return { hysteria.value(QStringLiteral("password")).toString(),
        hysteria.value(QStringLiteral("obfs_password")).toString() };
}

// Every started program in the record whose arguments hold one of `secrets`.
QStringList leaks(const QString& log, const QStringList& secrets)
{
    QStringList found;
    for (const QString& line : starts(log)) {
        for (const QString& secret : secrets) {
            if (!secret.isEmpty() && line.contains(secret)) {
                found.append(line);
            }
        }
    }
    return found;
}

class HelperSecrets : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString log = dir.filePath(QStringLiteral("exec.log"));

    void SetUp() override
    {
        const QString reason = traceUnavailable();
        if (!reason.isEmpty()) {
            GTEST_SKIP() << reason.toStdString();
        }
    }
};

TEST_F(HelperSecrets, TunneldPassesNoSecretAsAnArgument)
{
    const QString helperDir = dir.filePath(QStringLiteral("helper"));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    TunneldProcess::Options options;
    options.wrapper = tracing(log);
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    std::optional<EndTraced> end(std::in_place, helper);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "), 30000))
        << helper.status().toStdString() << helper.output().toStdString();
    const QString secret = QString::fromUtf8(TestFiles::read(helperDir + QStringLiteral("/run/api-secret"))).trimmed();
    ASSERT_FALSE(secret.isEmpty());
    // The secret did reach sing-box, through its configuration file.
    EXPECT_TRUE(TestFiles::read(helper.recordFile(QStringLiteral("config.json"))).contains(secret.toUtf8()));
    end.reset();
    EXPECT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    EXPECT_EQ(helper.stop(), 0);

    ASSERT_FALSE(starts(log).filter(QStringLiteral("\"jq\"")).isEmpty()) << "the record holds no start of jq";
    EXPECT_EQ(leaks(log, QStringList { secret } + profileSecrets()), QStringList {});
}

class InstallerSecrets : public HelperRoot
{
};

TEST_F(InstallerSecrets, TheInstallerPassesNoSecretAsAnArgument)
{
    const QString reason = traceUnavailable();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    const QString log = dir.filePath(QStringLiteral("exec.log"));
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    handToUser(profileFile);
    QStringList arguments = tracing(log);
    arguments << QStringLiteral("/bin/bash") << TunneldProcess::resource(QStringLiteral("install-helper.sh"))
              << TunneldProcess::resource(QString()) << profileFile << user;
    const ProcessResult result = runProcess(arguments.takeFirst(), arguments, env());
    ASSERT_EQ(result.code, 0) << result.output.toStdString();

    ASSERT_FALSE(starts(log).filter(QStringLiteral("\"jq\"")).isEmpty()) << "the record holds no start of jq";
    EXPECT_EQ(leaks(log, profileSecrets()), QStringList {});
}

} // namespace
