// The builder with the real provider client, over real HTTP, against the stand-in provider on
// loopback: from a pasted key to the location choice, the key's refusals, and the pending
// deletions worked through at launch.
#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "platform/BuildInfo.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;
using Kind = SetupScreen::Kind;
using Reply = FakeVultr::Reply;

namespace {

const QString userKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

} // namespace

// Each test builds a ServerBuilder that talks real HTTP to the loopback fake through the provider
// client, with a manual clock and an in-memory secret store. Requests the fake received are then
// checked in order.
class BuilderWithVultrTest : public ::testing::Test
{
protected:
    BuilderWithVultrTest()
    {
        fake.setAcceptedKey(userKey);
        // Plans and availability combine per location. nrt offers only the 1gb plan at 5 and itm
        // offers both plans. icn lists both plans but has nothing available. sgp offers only the
        // 2gb plan at 10.
        fake.plans = { FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5,
                           { QStringLiteral("nrt"), QStringLiteral("itm"), QStringLiteral("icn") }),
            FakeVultr::plan(QStringLiteral("vc2-1c-2gb"), 2048, 10,
                { QStringLiteral("nrt"), QStringLiteral("itm"), QStringLiteral("icn"), QStringLiteral("sgp") }) };
        fake.osImages = { QJsonObject {
            { QStringLiteral("id"), 2284 }, { QStringLiteral("name"), QStringLiteral("Ubuntu 24.04 LTS x64") } } };
        fake.availability = { { QStringLiteral("nrt"), { QStringLiteral("vc2-1c-1gb") } },
            { QStringLiteral("itm"), { QStringLiteral("vc2-1c-1gb"), QStringLiteral("vc2-1c-2gb") } },
            { QStringLiteral("icn"), {} }, { QStringLiteral("sgp"), { QStringLiteral("vc2-1c-2gb") } } };
        // The provider client's retry pauses pass at once.
        QObject::connect(&clock, &ManualClock::sleeperAdded, &clock, [this] {
            // The advance is deferred by one event-loop turn, so it runs after the code that
            // emitted sleeperAdded has returned. Only waits of 2s or less are skipped. Longer
            // back-off waits, and every wait once advanceRetries is false, stay on the clock for
            // the test to step by hand.
            QTimer::singleShot(0, &clock, [this] {
                if (advanceRetries) {
                    if (const auto wait = clock.nextWake(); wait && *wait <= 2s) {
                        clock.advance(*wait);
                    }
                }
            });
        });
    }

    // The client factory captures this, so it reads base when a key is checked rather than when
    // the fixture is built. A test can therefore change base before calling make().
    std::unique_ptr<ServerBuilder> make()
    {
        auto made = std::make_unique<ServerBuilder>(
            BuildFiles(dir.path()), secret,
            [this](const QString& key) { return std::make_shared<Vultr>(key, base, transport, clock, 1000ms, 2s); },
            std::make_shared<FakeSSHRunner>(), BuildTiming(),
            [](Region region, CancelToken) -> QCoro::Task<std::optional<double>> {
                co_return region.id == QLatin1String("sgp") ? 35.0 : 70.0;
            },
            [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("#!/bin/bash\ntrue\n"),
            ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"), Region::all(BuildInfo::bundled()),
            FunnelStep::Sink(), clock);
        made->setHost(&host);
        return made;
    }

    // Waits until the key check has settled on a screen other than checkingKey.
    static bool settled(ServerBuilder& builder)
    {
        // Gives up after 15s and returns false, which the callers' ASSERT turns into a failure
        // instead of a hang.
        return QTest::qWaitFor([&] { return builder.screen() && !builder.screen()->is(Kind::checkingKey); }, 15000);
    }

    // Each request the fake received, as "METHOD route" in arrival order. Tests compare the whole
    // exchange, not just its end.
    QStringList routes() const
    {
        QStringList seen;
        for (const auto& request : fake.requests()) {
            seen.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.route);
        }
        return seen;
    }

    FakeVultr fake;
    QUrl base = fake.base();
    ManualClock clock;
    // When false, the retry skipping set up in the constructor does nothing, and every clock wait
    // stays pending.
    bool advanceRetries = true;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    QTemporaryDir dir;
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    FakeBuildHost host;
};

TEST_F(BuilderWithVultrTest, APastedKeyReachesTheConfirmScreen)
{
    auto builder = make();
    builder->begin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() == SetupScreen::connect(); }, 5000));
    builder->paste(QStringLiteral("  ") + userKey + QStringLiteral("\n"));
    ASSERT_TRUE(settled(*builder));

    EXPECT_EQ(builder->screen(), SetupScreen::confirm(*Region::named(QStringLiteral("sgp"), BuildInfo::bundled())));
    EXPECT_EQ(builder->rankedRegions(),
        (QList<Region> { *Region::named(QStringLiteral("sgp"), BuildInfo::bundled()),
            *Region::named(QStringLiteral("nrt"), BuildInfo::bundled()),
            *Region::named(QStringLiteral("itm"), BuildInfo::bundled()) }));
    EXPECT_EQ(builder->fastestID(), QStringLiteral("sgp"));
    // itm offers both plans, and its price is the 5 of the 1gb plan. sgp offers only the 2gb plan,
    // so its price is 10. icn offers no plan, so it has no price and is left out of the ranking
    // above.
    EXPECT_EQ(builder->price(*Region::named(QStringLiteral("itm"), BuildInfo::bundled())), 5.0);
    EXPECT_EQ(builder->price(*Region::named(QStringLiteral("sgp"), BuildInfo::bundled())), 10.0);
    EXPECT_EQ(builder->price(*Region::named(QStringLiteral("icn"), BuildInfo::bundled())), std::nullopt);
    EXPECT_EQ(secret->secret, userKey);
    // The account check comes first, then plans and OS images. After that one availability request
    // goes out per location, in this order.
    EXPECT_EQ(routes(),
        (QStringList { QStringLiteral("GET account"), QStringLiteral("GET plans"), QStringLiteral("GET os"),
            QStringLiteral("GET regions/nrt/availability"), QStringLiteral("GET regions/itm/availability"),
            QStringLiteral("GET regions/icn/availability"), QStringLiteral("GET regions/sgp/availability") }));
    for (const auto& request : fake.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + userKey.toUtf8());
    }
}

TEST_F(BuilderWithVultrTest, AKeyTheProviderRefusesGoesBackToTheKeyEntryAndLeavesTheKeychain)
{
    // A stored key that the fake does not accept. begin() checks the stored key without any paste.
    secret->secret = QStringLiteral("REVOKEDKEYREVOKEDKEYREVOKEDKEY123456");
    auto builder = make();
    builder->begin();
    ASSERT_TRUE(settled(*builder));
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(builder->keyMessage(), QStringLiteral("That key isn't valid. Copy it again from Vultr."));
    EXPECT_EQ(secret->secret, std::nullopt);
    // The refusal happens at the first request, so no plan or availability lookup follows.
    EXPECT_EQ(routes(), QStringList { QStringLiteral("GET account") });
}

TEST_F(BuilderWithVultrTest, ARefusedNetworkSaysWhatToTurnOn)
{
    fake.enqueue(
        "GET", QStringLiteral("account"), Reply::error(401, QStringLiteral("Unauthorized IP address: 203.0.113.4")));
    auto builder = make();
    builder->begin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() == SetupScreen::connect(); }, 5000));
    builder->checkClipboard(userKey);
    ASSERT_TRUE(settled(*builder));
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(builder->keyMessage(),
        QStringLiteral("Vultr refused this network. In API settings, turn on Any IPv4 and Any IPv6."));
    // The same clipboard key is tried again the next time the panel opens.
    builder->checkClipboard(userKey);
    ASSERT_TRUE(settled(*builder));
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
}

TEST_F(BuilderWithVultrTest, AProviderOutOfReachIsAProblemWithTryAgain)
{
    // Nothing listens at this address, so the connection fails. A stored key makes begin() try it
    // at once.
    base = FakeVultr::closedPortBase();
    secret->secret = userKey;
    auto builder = make();
    builder->begin();
    ASSERT_TRUE(settled(*builder));
    EXPECT_EQ(builder->screen(),
        SetupScreen::problem(BuildProblem {
            VultrError::unreachable().message(), { Action::tryAgain, Action::cancel }, Retry::restart }));
}

TEST_F(BuilderWithVultrTest, APendingDeletionIsConfirmedByTheProviderAtLaunch)
{
    fake.instances = {
        QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-old") }, { QStringLiteral("tags"), QJsonArray() } },
        QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-half") },
            { QStringLiteral("tags"), QJsonArray { QStringLiteral("skerrow-5c2a") } } },
        QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-mine") }, { QStringLiteral("tags"), QJsonArray() } }
    };
    BuildFiles files(dir.path());
    files.addPendingDelete(QStringLiteral("inst-old"));
    // The "tag:" prefix marks an entry that deletes by tag rather than by instance id.
    files.addPendingDelete(QStringLiteral("tag:skerrow-5c2a"));
    // The first two deletes fail at the provider: that entry waits for the next runs.
    fake.enqueue("DELETE", QStringLiteral("instances/inst-old"), Reply::error(500, QString()));
    fake.enqueue("DELETE", QStringLiteral("instances/inst-old"), Reply::error(500, QString()));
    secret->secret = userKey;
    // The back-off waits between deletion runs must stay on the clock, so the test can observe 20s
    // and then 40s.
    advanceRetries = false;

    auto builder = make();
    builder->resume();
    // After the first run the tag entry is gone, while inst-old failed and remains, with the next
    // run 20s away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextWake() == 20s; }, 10000));
    EXPECT_TRUE(fake.instance(QStringLiteral("inst-half")).isEmpty());
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-old") });

    // The back-off wait brings the next run, which fails again and waits twice as long.
    clock.advance(20s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextWake() == 40s; }, 10000));
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-old") });

    // Quitting loses nothing: the next launch works through the list again.
    builder.reset();
    // A fresh builder on the same directory reads the persisted list. The third delete of inst-old
    // finds no queued error and succeeds.
    auto relaunched = make();
    relaunched->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.pendingDeletes().isEmpty(); }, 10000));
    EXPECT_TRUE(fake.instance(QStringLiteral("inst-old")).isEmpty());
    EXPECT_FALSE(fake.instance(QStringLiteral("inst-mine")).isEmpty());
    // Three deletes of inst-old: the two failed runs plus the successful one after relaunch.
    EXPECT_EQ(fake.requests("DELETE", QStringLiteral("instances/inst-old")).size(), 3);
}
