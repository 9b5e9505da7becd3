// The real program in demonstration states: a run leaves the user's settings, state and helper
// folders exactly as they were, and the screenshot script photographs every state.
#include "fakes/TestBundle.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The user's own data, as a real install has it.
void populate(const TempHome& home, const QString& helper)
{
    ASSERT_TRUE(TestFiles::write(
        home.file(QStringLiteral(".config/Skerrow/Skerrow.ini")), "[General]\ninterviewDone=false\nmode=global\n"));
    ASSERT_TRUE(TestFiles::write(home.file(QStringLiteral(".local/share/Skerrow/profile.json")), "{\"user\":1}\n"));
    ASSERT_TRUE(TestFiles::write(
        helper + QStringLiteral("/server.json"), R"({"name":"Home","server":"198.51.100.4","port":443})"));
    ASSERT_TRUE(TestFiles::write(helper + QStringLiteral("/state/desired"), "off\n"));
}

} // namespace

TEST(DemoRun, LeavesTheUsersDataUntouched)
{
    TempHome home;
    const QString helper = home.file(QStringLiteral("helper"));
    populate(home, helper);
    const auto before = TestBundle::snapshot(home.path());
    QTemporaryDir tmp;

    const QStringList runs[] = {
        { QStringLiteral("--demo-state=interview-need"), QStringLiteral("--popover"), QStringLiteral("--menu") },
        { QStringLiteral("--demo-state=setup-building"), QStringLiteral("--demo-settings") },
        { QStringLiteral("--demo-state=connected"), QStringLiteral("--menu"), QStringLiteral("--dark") },
    };
    for (const QStringList& arguments : runs) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), helper);
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(SKERROW_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(5000));
        QTest::qWait(5000);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
    }
    EXPECT_EQ(TestBundle::snapshot(home.path()), before);
}

TEST(ScreenshotScript, WritesAPictureOfEveryState)
{
    QTemporaryDir out;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKERROW_PROGRAM"), QStringLiteral(SKERROW_PROGRAM));
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(SKERROW_SOURCE_DIR "/scripts/screenshots"), { out.path() });
    ASSERT_TRUE(script.waitForStarted(5000));
    // Each state takes a few seconds of the program's own time.
    ASSERT_TRUE(script.waitForFinished(400'000)) << script.readAll().toStdString();
    ASSERT_EQ(script.exitCode(), 0) << script.readAll().toStdString();

    const QStringList states { QStringLiteral("connected"), QStringLiteral("warp"), QStringLiteral("vpn"),
        QStringLiteral("wifi-login-waiting"), QStringLiteral("wifi-login-paused"), QStringLiteral("off"),
        QStringLiteral("starting"), QStringLiteral("reconnecting-wifi"), QStringLiteral("turned-off"),
        QStringLiteral("setup-connect"), QStringLiteral("setup-building"), QStringLiteral("setup-problem"),
        QStringLiteral("setup-confirm"), QStringLiteral("setup-replace"), QStringLiteral("handoff"),
        QStringLiteral("interview-need"), QStringLiteral("interview-why"), QStringLiteral("interview-there"),
        QStringLiteral("interview-place"), QStringLiteral("settings"), QStringLiteral("connected-menu"),
        QStringLiteral("off-menu"), QStringLiteral("off-settings-closed") };
    for (const QString& state : states) {
        const QImage picture(out.filePath(state + QStringLiteral(".png")));
        EXPECT_FALSE(picture.isNull()) << state.toStdString();
        EXPECT_GT(picture.width(), 100) << state.toStdString();
        EXPECT_GT(picture.height(), 40) << state.toStdString();
    }
    // Back from the settings page with motion on, the panel is as tall as the same page shown
    // straight away.
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("off-settings-closed.png"))).size(),
        QImage(out.filePath(QStringLiteral("off.png"))).size());
}
