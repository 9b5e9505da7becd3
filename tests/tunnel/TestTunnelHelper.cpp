// The model switching a helper that really runs: the helper is installed by its install script
// under a temporary root folder from a bundle that ships the stand-in sing-box, its installed
// tunneld.sh runs in the foreground with that engine's installed copy, and the model meets it
// only through the helper folder's files.
#include "tunnel/TunnelModel.h"

#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/HelperBundle.h"
#include "fakes/ManualClock.h"
#include "fakes/SampleProfile.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "platform/Admin.h"
#include "platform/LiveClock.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TunnelWithHelper : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QString helperDir = root + QStringLiteral("/var/lib/skerrow");
    QString stateDir = dir.filePath(QStringLiteral("state"));
    HelperBundle bundle;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    Admin admin { Admin::Options {} };
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    TunnelGraph graph;

    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the helper is installed as root";
        }
        const QString profile = dir.filePath(QStringLiteral("profile.json.new"));
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SampleProfile::json());
        file.close();
        // As the application leaves it: the user's own file, 0600, on a path open to the user.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(profile).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0600), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);

        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(
            QStringLiteral("PATH"), TunneldProcess::fakesBin() + QStringLiteral(":/usr/bin:/bin:/usr/sbin:/sbin"));
        env.insert(QStringLiteral("SKERROW_ROOT"), root);
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("/bin/bash"),
            { bundle.resources() + QStringLiteral("/install-helper.sh"), bundle.resources(), profile,
                QStringLiteral("nobody") });
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    TunneldProcess::Options installedScript() const
    {
        TunneldProcess::Options options;
        options.script = helperDir + QStringLiteral("/bin/tunneld.sh");
        return options;
    }

    std::unique_ptr<TunnelModel> makeModel()
    {
        return std::make_unique<TunnelModel>(graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") }));
    }

    static bool reports(const TunnelModel& model, RouteMode mode)
    {
        return QTest::qWaitFor([&] { return model.helperStatus().runningIn(mode); }, 15000);
    }
};

TEST_F(TunnelWithHelper, SwitchesOffSmartAndGlobalAndReadsBackWhatTheHelperReports)
{
    TunneldProcess helper(helperDir, installedScript());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();

    auto model = makeModel();
    ASSERT_TRUE(model->helperInstalled());
    EXPECT_EQ(model->server(), (ServerInfo { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 }));
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::off());

    model->setOn(true);
    EXPECT_EQ(model->phase(), Phase::starting());
    ASSERT_TRUE(reports(*model, RouteMode::Smart)) << helper.output().toStdString();
    // The control API secret is readable by root and the installing user only.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(model->paths().secret()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_EQ(st.st_uid, ::getpwnam("nobody")->pw_uid);

    model->setMode(RouteMode::Global);
    ASSERT_TRUE(reports(*model, RouteMode::Global)) << helper.output().toStdString();
    EXPECT_EQ(helper.singBoxStarts(), 2);

    ASSERT_TRUE(model->requestRestart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 3; }, 15000));
    ASSERT_TRUE(reports(*model, RouteMode::Global));

    model->setOn(false);
    // The helper runs for real, so the wait for it does too.
    LiveClock live;
    runTask([&] { return TunnelModel::waitForTunnelStop(model->paths().status(), &live); });
    EXPECT_TRUE(model->helperStatus().word.startsWith(QLatin1String("stopped")));

    // A relaunch restores the switch and mode the helper was last told, and switching on again
    // brings the tunnel back in that mode.
    model.reset();
    model = makeModel();
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->mode(), RouteMode::Global);
    model->setOn(true);
    ASSERT_TRUE(reports(*model, RouteMode::Global));
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(TunnelWithHelper, ShowsTheHelpersErrorWhenSingBoxDies)
{
    TunneldProcess helper(helperDir, installedScript());
    ASSERT_TRUE(helper.start());
    const auto model = makeModel();
    model->setOn(true);
    ASSERT_TRUE(reports(*model, RouteMode::Smart)) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->helperStatus().isError(); }, 15000));
    EXPECT_EQ(model->helperStatus().errorMessage(), QStringLiteral("sing-box stopped unexpectedly (exit status 137)."));
    // Switching on again asks for a fresh start.
    model->setOn(true);
    ASSERT_TRUE(model->requestRestart());
    ASSERT_TRUE(reports(*model, RouteMode::Smart));
}

} // namespace
