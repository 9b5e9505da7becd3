// Notifications through the desktop's notification service, on a private session bus with a
// stand-in service that records what it receives.
#include "tunnel/LiveReminderCenter.h"

#include "fakes/FakeNotificationService.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/TunnelModel.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class Notifications : public testing::Test
{
protected:
    void SetUp() override
    {
        // Never post to the desktop of whoever runs the tests.
        ASSERT_EQ(qEnvironmentVariable("SKERROW_PRIVATE_KEYRING"), QStringLiteral("none"))
            << "run under tests/fakes/with-keyring.sh --no-keyring";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    // postNow works asynchronously, so runTask blocks until it ends, for up to 15 seconds; each
    // test therefore reads what the service received only after the post has finished.
    static void post(LiveReminderCenter& center, const QString& id, const QString& title, const QString& body)
    {
        runTask([&] { return center.postNow(id, title, body); }, 15s);
    }

    // As a member initializer it is built before SetUp runs, so it binds to the session bus even
    // when SetUp's checks then fail.
    LiveReminderCenter center { QDBusConnection::sessionBus(), QStringLiteral("Skerrow"),
        QStringLiteral("app.skerrow.Skerrow") };
};

} // namespace

TEST_F(Notifications, APostReachesTheServiceWithItsTexts)
{
    FakeNotificationService service;
    ASSERT_TRUE(service.isRegistered());
    post(center, QStringLiteral("skerrow.test"), QStringLiteral("Skerrow turned off"), QStringLiteral("Body text."));
    ASSERT_EQ(service.received().size(), 1);
    const auto& notice = service.received().first();
    EXPECT_EQ(notice.appName, QStringLiteral("Skerrow"));
    // A first post under an id replaces nothing, which the notification protocol signals with 0.
    EXPECT_EQ(notice.replacesId, 0u);
    EXPECT_EQ(notice.summary, QStringLiteral("Skerrow turned off"));
    EXPECT_EQ(notice.body, QStringLiteral("Body text."));
    EXPECT_TRUE(notice.actions.isEmpty());
    EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.skerrow.Skerrow"));
    // -1 leaves the expiry to the notification server, as the freedesktop notification protocol
    // defines it.
    EXPECT_EQ(notice.timeout, -1);
}

TEST_F(Notifications, APostUnderTheSameIdTakesThePlaceOfTheEarlierOne)
{
    FakeNotificationService service;
    post(center, QStringLiteral("a"), QStringLiteral("One"), QStringLiteral("1"));
    post(center, QStringLiteral("b"), QStringLiteral("Other"), QStringLiteral("2"));
    // The third post reuses id "a", so it carries the id the service gave the first post, while
    // "b" in between is a different id and replaces nothing.
    post(center, QStringLiteral("a"), QStringLiteral("One again"), QStringLiteral("3"));
    ASSERT_EQ(service.received().size(), 3);
    EXPECT_EQ(service.received().at(1).replacesId, 0u);
    EXPECT_EQ(service.received().at(2).replacesId, service.received().at(0).id);
}

TEST_F(Notifications, TheBodyStaysPlainTextWhereTheServiceReadsMarkup)
{
    // This service lists body-markup among its capabilities, so the center escapes <, > and & in
    // the body, but it leaves the summary as it is.
    FakeNotificationService service({ QStringLiteral("body"), QStringLiteral("body-markup") });
    post(center, QStringLiteral("a"), QStringLiteral("A <b> & c"), QStringLiteral("<b>Office</b> & Home"));
    ASSERT_EQ(service.received().size(), 1);
    EXPECT_EQ(service.received().first().body, QStringLiteral("&lt;b&gt;Office&lt;/b&gt; &amp; Home"));
    EXPECT_EQ(service.received().first().summary, QStringLiteral("A <b> & c")) << "the title is never markup";
}

TEST_F(Notifications, WithoutAServiceNothingIsPostedAndNothingWaits)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    QElapsedTimer timer;
    timer.start();
    post(center, QStringLiteral("a"), QStringLiteral("Title"), QStringLiteral("Body"));
    EXPECT_LT(timer.elapsed(), 5000) << "a bus without the service answers at once";
    // A service that comes later is not sent the old post.
    FakeNotificationService service;
    // Lets pending events run, so a late delivery of the earlier post would show up in received().
    ManualClock::settle();
    EXPECT_TRUE(service.received().isEmpty());
}

TEST_F(Notifications, WithoutABusNothingIsPosted)
{
    // A connection looked up by a name that was never opened is not connected, so this center has
    // no bus even though the session bus holds a service.
    LiveReminderCenter offline(QDBusConnection(QStringLiteral("no-such-connection")), QStringLiteral("Skerrow"), {});
    FakeNotificationService service;
    post(offline, QStringLiteral("a"), QStringLiteral("Title"), QStringLiteral("Body"));
    EXPECT_TRUE(service.received().isEmpty());
}

// --- The silent-server turn-off, end to end ---

namespace {

class TurnOffNotice : public Notifications
{
protected:
    void SetUp() override
    {
        Notifications::SetUp();
        ASSERT_TRUE(TestFiles::write(dir.filePath(QStringLiteral("helper/server.json")),
            R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
        ASSERT_TRUE(TestFiles::write(dir.filePath(QStringLiteral("helper/state/desired")), "smart\n"));
    }

    std::unique_ptr<TunnelModel> makeModel()
    {
        TunnelWatchers watchers;
        watchers.notices = std::make_shared<LiveReminderCenter>(
            QDBusConnection::sessionBus(), QStringLiteral("Skerrow"), QStringLiteral("app.skerrow.Skerrow"));
        return std::make_unique<TunnelModel>(graph.services(settings, clock,
            HelperPaths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state"))),
            standIns.services(), std::move(watchers)));
    }

    // Must stay declared before settings and standIns, because members are initialized in
    // declaration order and both take their paths from dir.
    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    TunnelGraph graph;
};

} // namespace

TEST_F(TurnOffNotice, TheUserIsToldOnce)
{
    FakeNotificationService service;
    const auto model = makeModel();
    model->turnOffForSilentServer();
    // qWaitFor only shows that something arrived; settle then lets any further posts land, so the
    // size check would catch a second notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.received().isEmpty(); }, 10000));
    ManualClock::settle();
    ASSERT_EQ(service.received().size(), 1);
    EXPECT_EQ(service.received().first().summary, QStringLiteral("Skerrow turned off"));
    EXPECT_EQ(service.received().first().body, SilentServerNotice::notification);
    // With a sound: the desktop's warning sound, by its name in the freedesktop sound theme.
    EXPECT_EQ(service.received().first().hints.value(QStringLiteral("sound-name")).toString(),
        QStringLiteral("dialog-warning"));
}

TEST_F(TurnOffNotice, WithoutAServiceTheTunnelIsStillTurnedOff)
{
    const auto model = makeModel();
    model->turnOffForSilentServer();
    EXPECT_EQ(model->phase(), Phase::turnedOff());
    EXPECT_FALSE(model->isOn());
    // The marker holds the server's address and port as read from server.json, in the settings
    // file in dir.
    EXPECT_EQ(settings.string(SilentServerNotice::markerKey), QStringLiteral("203.0.113.7:443"));
    // The post ends on its own; the model going away meanwhile is harmless.
    QTest::qWait(100);
}
