/*
 * Tests the single-instance service. The first SingleInstance on the session bus claims the
 * application name, a second connection finds it taken, and later launches of the real program
 * hand their links, or a request to reopen, to the first copy and exit with code 0. Launch starts
 * the program with its own temporary home and helper folder on the offscreen platform, and kills
 * it if it is still running when destroyed. The later launch calls back into this process, so
 * every wait keeps the event loop running. Other tests cover a bus that cannot be reached, Quit
 * sent with and without an interface name, picking links out of arguments, and refusing a call
 * from another user on a bus open to everyone.
 */
#include "shell/SingleInstance.h"

#include "support/TempHome.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

const QString appId = QStringLiteral("app.skerrow.Skerrow");

// The program started as a later launch, with the test's own home and helper folders.
class Launch
{
public:
    // An empty busAddress leaves the inherited session bus address in place, so the launch finds
    // the copy this test process already runs.
    explicit Launch(const QStringList& arguments, const QString& busAddress = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), home.file(QStringLiteral("helper")));
        // The offscreen platform lets the program start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!busAddress.isEmpty()) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(SKERROW_PROGRAM), arguments);
    }
    ~Launch()
    {
        // Only a process that is still running is killed, so one that ended keeps its own exit
        // status and code.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits with the event loop running, so that this process can answer the launch's calls.
    bool ended(int timeoutMs = 15000)
    {
        // qWaitFor processes events while it polls, which lets the fixture's SingleInstance answer
        // the launch before it can end.
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // home is declared before process, so it is built first and is ready when the constructor body
    // reads its path.
    TempHome home;
    QProcess process;
};

class SingleInstanceTest : public testing::Test
{
protected:
    // Every test in this fixture begins with this process owning the name.
    void SetUp() override { ASSERT_EQ(first.claim(), SingleInstance::Claim::First); }

    SingleInstance first { QDBusConnection::sessionBus(), appId };
};

TEST_F(SingleInstanceTest, AnotherConnectionFindsTheNameTaken)
{
    // A second connection named "other" makes the claim come from a different bus peer.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    {
        // The inner block destroys second before its connection is closed.
        SingleInstance second(other, appId);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::Taken);
        EXPECT_FALSE(second.serving());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    // The refused claim leaves the first copy's service running.
    EXPECT_TRUE(first.serving());
}

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsLinkToTheFirstCopyAndExitsZero)
{
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    // The link is passed unaltered; the test only checks that the same string arrives.
    const QString link = QStringLiteral("skerrow://add?p=eJyrVkrLz1eyUkpKLFKqBQAdegQ0");
    Launch launch({ link });
    ASSERT_TRUE(launch.ended()) << launch.process.readAll().toStdString();
    EXPECT_EQ(launch.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.process.exitCode(), 0) << launch.process.readAll().toStdString();
    // openRequested can arrive after the launch has ended, so the test waits up to 2 s more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 2000));
    // The signal's first argument carries the whole list of links.
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList { link });
    // A later launch never made a model or touched the state folder.
    EXPECT_FALSE(QFile::exists(launch.home.file(QStringLiteral(".local/share/Skerrow"))));
}

TEST_F(SingleInstanceTest, ASecondLaunchWithoutLinksAsksForAReopen)
{
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    // With no arguments the launch asks for a reopen and sends no links.
    Launch launch({});
    ASSERT_TRUE(launch.ended());
    EXPECT_EQ(launch.process.exitCode(), 0) << launch.process.readAll().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 2000));
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(SingleInstanceTest, QuitIsServedAtTheRootWithOrWithoutTheInterface)
{
    QSignalSpy quits(&first, &SingleInstance::quitRequested);
    int asked = 0;
    // One call leaves the interface empty and one names appId; each must be answered and counted.
    for (const QString& interface : { QString(), appId }) {
        ++asked;
        // answered is atomic because the caller thread writes it while the main thread reads it.
        std::atomic<bool> answered = false;
        // bus.call blocks, so it runs on another thread while the main thread runs the event loop
        // that lets first answer.
        std::thread caller([&] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(appId, QStringLiteral("/"), interface, QStringLiteral("Quit")));
            answered = reply.type() == QDBusMessage::ReplyMessage;
            QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        });
        (void)QTest::qWaitFor([&] { return quits.count() == asked && answered; }, 5000);
        // Joining first ensures the "caller" connection is closed before the next round opens it
        // again.
        caller.join();
        EXPECT_TRUE(answered) << qPrintable(interface);
    }
    EXPECT_EQ(quits.count(), 2);
}

TEST(SingleInstance, WithoutASessionBusTheCopyRunsAlone)
{
    // No bus listens at this path, so the connection is not connected.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/skerrow-test-bus"), QStringLiteral("none"));
    {
        SingleInstance instance(none, appId);
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::NoBus);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));

    // The program itself starts and stays up.
    Launch launch({}, QStringLiteral("unix:path=/nonexistent/skerrow-test-bus"));
    // The program, given the same unreachable address, must still be running after 2 s rather than
    // exit.
    EXPECT_FALSE(launch.ended(2000)) << launch.process.readAll().toStdString();
}

TEST(SingleInstance, TheCommandLinesLinksAreItsArgumentsThatAreNoOptions)
{
    // Of five arguments only the link stays: the program path, both "--" options and the empty
    // string are left out.
    EXPECT_EQ(SingleInstance::linksIn({ QStringLiteral("/opt/Skerrow/bin/skerrow"), QStringLiteral("--popover"),
                  QStringLiteral("skerrow://add?p=x"), QString(), QStringLiteral("--demo-state=off") }),
        QStringList { QStringLiteral("skerrow://add?p=x") });
}

// A bus that lets any user connect, as a misconfigured session bus might: the service itself
// still answers only its own user.
TEST(SingleInstance, CallsFromAnotherUserAreRefused)
{
    // Switching to another user ID with setpriv needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to call as another user";
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("open-bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The bus listens in the temporary folder with EXTERNAL authentication and a policy that lets
    // any user connect, send, receive and own names, so any refusal has to come from the service.
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
        + dir.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    QProcess daemon;
    // --nofork keeps the daemon as this test's child so terminate stops it; --print-address writes
    // its address as the first line of output.
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("open"));
        SingleInstance instance(bus, appId);
        ASSERT_EQ(instance.claim(), SingleInstance::Claim::First);
        QSignalSpy quits(&instance, &SingleInstance::quitRequested);

        QProcess stranger;
        stranger.setProcessChannelMode(QProcess::MergedChannels);
        // dbus-send runs as user and group 65534 with no extra groups and calls Quit on the root
        // object. With --print-reply it waits for the answer and exits with a nonzero code on an
        // error reply.
        stranger.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral("dbus-send"), QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                QStringLiteral("--dest=") + appId, QStringLiteral("/"), appId + QStringLiteral(".Quit") });
        ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.state() == QProcess::NotRunning; }, 10000));
        const QString output = QString::fromUtf8(stranger.readAll());
        EXPECT_NE(stranger.exitCode(), 0) << qPrintable(output);
        // The error reply's name must be AccessDenied, not some other failure.
        EXPECT_TRUE(output.contains(QStringLiteral("AccessDenied"))) << qPrintable(output);
        // A short wait lets any Quit already queued reach the spy before the count is checked.
        QTest::qWait(100);
        EXPECT_EQ(quits.count(), 0);
    }
    // The SingleInstance and the connection object are gone when the inner block ends, before the
    // named connection is dropped.
    QDBusConnection::disconnectFromBus(QStringLiteral("open"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace
