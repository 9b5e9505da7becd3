// The administrator path for real. The application's side (skerrow_adminrun: the tunnel model
// building its command and the live runner running it) runs as an unprivileged account and
// installs and removes the helper through the real pkexec, which asks a real polkit on a system
// bus. All of it runs in private namespaces (tests/fakes/polkit-world.sh) where the accounts, the
// polkit rule that lets one of them act without a password, and the installed helper exist only
// for the test; systemctl is the one stand-in there.
#include "fakes/HelperBundle.h"
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/FileMode.h"
#include "support/ProcessResult.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString helperDir = QStringLiteral("/var/lib/skerrow");
const QString unitFile = QStringLiteral("/etc/systemd/system/skerrow-helper.service");

// What the world needs that a machine may lack; empty when everything is there.
QString missingTools()
{
    QStringList missing;
    for (const char* tool : { "pkexec", "unshare", "nsenter", "setpriv", "useradd", "dbus-daemon", "gdbus" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            missing << QString::fromLatin1(tool);
        }
    }
    if (!QFileInfo(QStringLiteral("/usr/lib/polkit-1/polkitd")).isExecutable()) {
        missing << QStringLiteral("polkitd");
    }
    return missing.join(QStringLiteral(", "));
}

class RealPkexec : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString scratch = dir.filePath(QStringLiteral("world"));
    QString program = dir.filePath(QStringLiteral("skerrow_adminrun"));
    QString profile = dir.filePath(QStringLiteral("profile.json"));
    // Names of this run's own, so that runs side by side never meet.
    QString account = QStringLiteral("skrw%1a").arg(::getpid());
    QString other = QStringLiteral("skrw%1b").arg(::getpid());
    HelperBundle bundle;
    QProcess world;
    bool hostHadHelper = QFileInfo::exists(helperDir);

    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the accounts, namespaces and the system bus need root";
        }
        if (const QString missing = missingTools(); !missing.isEmpty()) {
            GTEST_SKIP() << "missing: " << missing.toStdString() << " (scripts/bootstrap installs them)";
        }
        ASSERT_TRUE(bundle.isValid());
        // Everything the account runs or reads lies on a path open to it: the build tree may not.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(scratch));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SKERROW_ADMINRUN), program));
        ASSERT_TRUE(TestFiles::write(profile, SampleProfile::json()));
        ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0644), 0);

        world.start(QStringLiteral("unshare"),
            { QStringLiteral("--mount"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                QStringLiteral("--mount-proc"), QStringLiteral("--kill-child"), QStringLiteral("--"),
                TunneldProcess::sourceFile(QStringLiteral("tests/fakes/polkit-world.sh")), scratch, account, other });
        ASSERT_TRUE(world.waitForStarted(5000));
        QByteArray said;
        while (!said.contains("ready\n") && world.waitForReadyRead(30000)) {
            said += world.readAllStandardOutput();
        }
        if (!said.contains("ready\n")) {
            world.waitForFinished(5000);
            const QString errors = QString::fromLocal8Bit(world.readAllStandardError());
            if (errors.startsWith(QLatin1String("unshare:"))) {
                GTEST_SKIP() << "no private namespaces here: " << errors.toStdString();
            }
            FAIL() << "the world didn't start: " << errors.toStdString();
        }
    }

    void TearDown() override
    {
        if (world.state() != QProcess::NotRunning) {
            world.closeWriteChannel();
            if (!world.waitForFinished(15000)) {
                world.kill();
                world.waitForFinished(5000);
            }
        }
        // Nothing of the world is left on this machine.
        EXPECT_EQ(::getpwnam(account.toLocal8Bit().constData()), nullptr);
        EXPECT_EQ(QFileInfo::exists(helperDir), hostHadHelper);
    }

    // A path as the world sees it.
    [[nodiscard]] QString inWorld(const QString& path) const
    {
        return QStringLiteral("/proc/%1/root").arg(world.processId()) + path;
    }

    // The application's side, as `who` with nothing of this process's environment.
    ProcessResult app(const QString& who, const QStringList& arguments) const
    {
        const QString ns = QStringLiteral("/proc/%1/ns/").arg(world.processId());
        return runProcess(QStringLiteral("nsenter"),
            QStringList { QStringLiteral("--mount=") + ns + QStringLiteral("mnt"),
                QStringLiteral("--pid=") + ns + QStringLiteral("pid_for_children"), QStringLiteral("--"),
                QStringLiteral("setpriv"), QStringLiteral("--reuid=") + who, QStringLiteral("--regid=") + who,
                QStringLiteral("--init-groups"), QStringLiteral("--reset-env"), QStringLiteral("--"), program }
                + arguments);
    }

    [[nodiscard]] QString home(const QString& who) const { return scratch + QLatin1Char('/') + who; }

    ProcessResult install(const QString& who, const QString& resources = QString()) const
    {
        return app(who,
            { QStringLiteral("install"), resources.isEmpty() ? bundle.resources() : resources, helperDir, home(who),
                profile });
    }

    // Runs `script` with bash inside the world, as `who` (root when empty).
    ProcessResult shell(const QString& who, const QString& script, const QStringList& arguments = {}) const
    {
        QStringList command { QStringLiteral("nsenter"),
            QStringLiteral("--mount=/proc/%1/ns/mnt").arg(world.processId()), QStringLiteral("--") };
        if (!who.isEmpty()) {
            command += { QStringLiteral("setpriv"), QStringLiteral("--reuid=") + who, QStringLiteral("--regid=") + who,
                QStringLiteral("--init-groups"), QStringLiteral("--reset-env"), QStringLiteral("--") };
        }
        command += QStringList { QStringLiteral("/bin/bash"), QStringLiteral("-c"), script, QStringLiteral("shell") }
            + arguments;
        return runProcess(command.takeFirst(), command);
    }
};

TEST_F(RealPkexec, AnAccountPolkitAllowsInstallsAndRemovesTheHelper)
{
    const ProcessResult installed = install(account);
    ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
    // The model read back what the root script installed.
    EXPECT_EQ(installed.output.trimmed(), QStringLiteral("installed Tokyo"));

    const FileMode rootExecutable { QStringLiteral("root"), 0755u };
    const QString bin = inWorld(helperDir + QStringLiteral("/bin/"));
    EXPECT_EQ(FileMode::of(bin), rootExecutable);
    EXPECT_EQ(FileMode::of(bin + QStringLiteral("tunneld.sh")), rootExecutable);
    EXPECT_EQ(FileMode::of(bin + QStringLiteral("sing-box")), rootExecutable);
    EXPECT_EQ(TestFiles::read(bin + QStringLiteral("sing-box")), TestFiles::read(bundle.engine()));
    EXPECT_EQ(TestFiles::read(bin + QStringLiteral("tunneld.sh")),
        TestFiles::read(bundle.resources() + QStringLiteral("/tunneld.sh")));
    EXPECT_TRUE(QFileInfo::exists(inWorld(helperDir + QStringLiteral("/server.json"))));
    EXPECT_TRUE(QFileInfo::exists(inWorld(unitFile)));
    // The helper's state folder and the application's copy of the profile are the account's.
    const QString owner = FileMode::of(inWorld(home(account))).owner;
    EXPECT_EQ(FileMode::of(inWorld(helperDir + QStringLiteral("/state"))).owner, owner);
    EXPECT_EQ(FileMode::of(inWorld(home(account) + QStringLiteral("/profile.json"))), (FileMode { owner, 0600u }));
    EXPECT_EQ(TestFiles::read(inWorld(home(account) + QStringLiteral("/profile.json"))), SampleProfile::json());

    const ProcessResult removed
        = app(account, { QStringLiteral("remove"), bundle.resources(), helperDir, home(account) });
    ASSERT_EQ(removed.code, 0) << removed.output.toStdString();
    EXPECT_EQ(removed.output.trimmed(), QStringLiteral("removed"));
    EXPECT_FALSE(QFileInfo::exists(inWorld(helperDir)));
    EXPECT_FALSE(QFileInfo::exists(inWorld(unitFile)));
    EXPECT_EQ(TestFiles::read(inWorld(scratch + QStringLiteral("/systemctl.log"))),
        "daemon-reload\nenable skerrow-helper.service\nrestart skerrow-helper.service\n"
        "disable --now skerrow-helper.service\ndaemon-reload\n");
}

TEST_F(RealPkexec, AnAccountNoRuleAllowsIsRefusedWithPkexecsOwnWords)
{
    const ProcessResult result = install(other);
    // Without an agent to ask for a password, pkexec gives up with its own message; the model
    // shows that message.
    EXPECT_EQ(result.code, 1) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QLatin1String("Error executing command as another user")))
        << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inWorld(helperDir)));
    EXPECT_FALSE(QFileInfo::exists(inWorld(home(other) + QStringLiteral("/profile.json"))));
    EXPECT_FALSE(QFileInfo::exists(inWorld(scratch + QStringLiteral("/systemctl.log"))));
}

// What another account could change is refused on both sides of the prompt: the application
// runs no script of such a bundle, and the root script takes no engine from such a folder.
TEST_F(RealPkexec, ABundleAnotherAccountCanChangeInstallsNothing)
{
    const QString exposed = QStringLiteral(
        "Skerrow's files can be changed by other users. Move Skerrow to a folder only you can change, then try again.");
    const QString engineFolder = QFileInfo(bundle.engine()).path();
    ASSERT_EQ(::chown(QFile::encodeName(engineFolder).constData(), 4242, 4242), 0);
    ProcessResult result = install(account);
    EXPECT_EQ(result.code, 1) << result.output.toStdString();
    EXPECT_EQ(result.output.trimmed(), exposed);
    EXPECT_FALSE(QFileInfo::exists(inWorld(helperDir)));
    EXPECT_FALSE(QFileInfo::exists(inWorld(scratch + QStringLiteral("/systemctl.log"))));

    ASSERT_EQ(::chown(QFile::encodeName(engineFolder).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(bundle.resources()).constData(), 0777), 0);
    result = install(account);
    EXPECT_EQ(result.code, 1) << result.output.toStdString();
    EXPECT_EQ(result.output.trimmed(), exposed);
    EXPECT_FALSE(QFileInfo::exists(inWorld(helperDir)));
}

// Where every account has a private group and the login umask is 002, whatever the account makes
// can be written by its group. The application and root both take such a bundle, until another
// account joins the group.
TEST_F(RealPkexec, ABundleTheAccountMadeUnderUmask002Installs)
{
    const QString local = home(account) + QStringLiteral("/.local");
    ProcessResult made = shell(account,
        QStringLiteral(
            "umask 002 && mkdir -p \"$2\" && tar -C \"$1\" --mode=a+rwX -cf - share libexec | tar -C \"$2\" -xf -"),
        { bundle.path(QString()), local });
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    const QString resources = local + QStringLiteral("/share/skerrow");
    ASSERT_EQ(FileMode::of(inWorld(local + QStringLiteral("/share"))).mode, 0775u);
    ASSERT_EQ(FileMode::of(inWorld(resources + QStringLiteral("/install-helper.sh"))).mode, 0775u);

    ProcessResult result = install(account, resources);
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(result.output.trimmed(), QStringLiteral("installed Tokyo"));
    EXPECT_EQ(TestFiles::read(inWorld(helperDir + QStringLiteral("/bin/sing-box"))), TestFiles::read(bundle.engine()));

    made = shell(QString(), QStringLiteral("gpasswd --add \"$1\" \"$2\" >/dev/null"), { other, account });
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    result = install(account, resources);
    EXPECT_EQ(result.code, 1) << result.output.toStdString();
    EXPECT_EQ(result.output.trimmed(),
        QStringLiteral("Skerrow's files can be changed by other users. Move Skerrow to a folder only you can change, "
                       "then try again."));
}

} // namespace
