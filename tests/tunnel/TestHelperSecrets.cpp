// No secret is ever an argument of a process: every local user can read every command line.
// The helper's scripts run under strace, which records the arguments of every program they
// start, and the record is searched for the control API's secret and the profile's passwords.
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString systemPath = QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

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

    // Every started program whose arguments hold one of `secrets`.
    QStringList leaks(const QStringList& secrets) const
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
    EXPECT_EQ(leaks(QStringList { secret } + profileSecrets()), QStringList {});
}

TEST_F(HelperSecrets, TheInstallerPassesNoSecretAsAnArgument)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the helper is installed as root";
    }
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
    const QString profile = dir.filePath(QStringLiteral("profile.json.new-1"));
    ASSERT_TRUE(TestFiles::write(profile, SampleProfile::json()));
    const passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(profile).constData(), pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0600), 0);

    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), TunneldProcess::fakesBin() + QLatin1Char(':') + systemPath);
    env.insert(QStringLiteral("SKERROW_ROOT"), root);
    env.insert(QStringLiteral("FAKE_SYSTEMCTL_LOG"), dir.filePath(QStringLiteral("systemctl.log")));
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = tracing(log);
    arguments << QStringLiteral("/bin/bash") << TunneldProcess::resource(QStringLiteral("install-helper.sh"))
              << TunneldProcess::resource(QString()) << profile << QStringLiteral("nobody");
    install.start(arguments.takeFirst(), arguments);
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    ASSERT_FALSE(starts(log).filter(QStringLiteral("\"jq\"")).isEmpty()) << "the record holds no start of jq";
    EXPECT_EQ(leaks(profileSecrets()), QStringList {});
}

} // namespace
