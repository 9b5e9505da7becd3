#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString appId = QStringLiteral("app.skerrow.Skerrow");

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(appId).value();
}

// The built program on the test's X server and session bus, with temporary home, state, settings
// and helper folders: it starts, stays up, answers Quit() like any copy that is asked to make
// way, and ends cleanly.
TEST(WholeProgram, StartsStaysUpAndQuitsWhenAskedOverTheBus)
{
    TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), home.file(QStringLiteral("helper")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(SKERROW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    ASSERT_TRUE(QTest::qWaitFor(nameOwned, 15000)) << program.readAll().toStdString();
    QTest::qWait(1500);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(appId, QStringLiteral("/"), appId, QStringLiteral("Quit")));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    EXPECT_FALSE(nameOwned());
}

} // namespace
