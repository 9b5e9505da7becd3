#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace {

const QString appId = QStringLiteral("app.skerrow.Skerrow");

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(appId).value();
}

// The built program on the test's X server and session bus, with temporary home, state, settings
// and helper folders: it starts, shows its panel (there is no tray host) and marks its first
// frame for the start-up benchmark, stays up, answers Quit() like any copy that is asked to make
// way, and ends cleanly.
TEST(WholeProgram, StartsStaysUpAndQuitsWhenAskedOverTheBus)
{
    TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), home.file(QStringLiteral("helper")));
    const QString mark = home.file(QStringLiteral("ready.mark"));
    environment.insert(QStringLiteral("SKERROW_READY_MARK"), mark);
    timespec started {};
    clock_gettime(CLOCK_MONOTONIC, &started);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(SKERROW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    ASSERT_TRUE(QTest::qWaitFor(nameOwned, 15000)) << program.readAll().toStdString();
    // A loaded machine may take a while to paint; the mark is written in one piece once it has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(mark).size() > 0; }, 15000)) << "no first frame was marked";
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    QFile marked(mark);
    ASSERT_TRUE(marked.open(QIODevice::ReadOnly)) << "no first frame was marked";
    const qint64 paintedAt = marked.readAll().toLongLong();
    EXPECT_GT(paintedAt, qint64(started.tv_sec) * 1000000000 + started.tv_nsec);

    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(appId, QStringLiteral("/"), appId, QStringLiteral("Quit")));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    EXPECT_FALSE(nameOwned());
}

} // namespace
