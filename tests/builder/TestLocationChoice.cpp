// Which locations can take a server and how they rank: the provider's calls one after another,
// then every usable location measured side by side.
#include "builder/LocationChoice.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "platform/BuildInfo.h"
#include "platform/Cancelled.h"
#include "support/RunTask.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Call = FakeVultrAPI::Call;

namespace {

// Looks up a bundled region by id; the id must be in the bundled table, since the lookup's result
// is dereferenced without a check.
Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

} // namespace

// A measure that takes the scripted time on the manual clock, so that side by side and one
// after the other can be told apart by the clock alone.
class LocationChoiceTest : public ::testing::Test
{
protected:
    // Every bundled region is stocked with plans, so all of them are usable unless a test sets
    // planList or availability itself.
    LocationChoiceTest() { api->stockEverywhere(Region::all(BuildInfo::bundled())); }

    MeasureLatency measure()
    {
        // Records the start, sleeps the scripted milliseconds on the manual clock, records the end
        // and returns the scripted value. An id with no script, or scripted as nullopt, sleeps
        // 2000 ms and measures nothing. A time of 31.25 sleeps 31 ms, since the cast truncates,
        // but still returns 31.25.
        return [this](Region region, CancelToken token) -> QCoro::Task<std::optional<double>> {
            started.append(region.id);
            const auto time = times.value(region.id, std::nullopt);
            co_await clock.sleep(std::chrono::milliseconds(qint64(time.value_or(2000))), token);
            finished.append(region.id);
            co_return time;
        };
    }

    // Runs `make` while the clock lets every sleeper wake as soon as it sleeps.
    template <typename Make> auto runWithClock(Make make)
    {
        // Each new sleeper queues a zero-delay timer instead of advancing on the spot, so measures
        // started in the same turn all go to sleep before time moves. The timer then advances to
        // each next wake until no sleeper is left.
        QObject::connect(&clock, &ManualClock::sleeperAdded, &clock, [this] {
            QTimer::singleShot(0, &clock, [this] {
                // Time moves in one place only: a nested advance would end before the outer one.
                if (advancing) {
                    return;
                }
                advancing = true;
                while (const auto wait = clock.nextWake()) {
                    clock.advance(*wait);
                }
                advancing = false;
            });
        });
        // runTask drives the task to its end while the connection above moves the clock.
        return runTask(make);
    }

    LocationChoice::Prepared prepare()
    {
        return runWithClock([this] {
            // The token is never cancelled, so only the script decides how prepare ends.
            return LocationChoice::prepare(api, Region::all(BuildInfo::bundled()), measure(), CancelToken());
        });
    }

    std::shared_ptr<FakeVultrAPI> api = std::make_shared<FakeVultrAPI>();
    ManualClock clock;
    // Scripted measurement per region id, in milliseconds; an absent id counts as unmeasured.
    QHash<QString, std::optional<double>> times;
    QStringList started;
    QStringList finished;
    // Set while the loop above advances, so a timer queued by a sleeper added during that loop
    // returns at once.
    bool advancing = false;
};

TEST_F(LocationChoiceTest, AsksTheProviderOneCallAfterAnotherInTableOrder)
{
    prepare();
    // Two general calls come first, then availablePlans for each region in table order: nrt, itm,
    // icn, sgp. Comparing the whole list checks the order as well as the count.
    EXPECT_EQ(api->calls,
        (QList<Call> { { QStringLiteral("plans"), QString() }, { QStringLiteral("ubuntuOSID"), QString() },
            { QStringLiteral("availablePlans"), QStringLiteral("nrt") },
            { QStringLiteral("availablePlans"), QStringLiteral("itm") },
            { QStringLiteral("availablePlans"), QStringLiteral("icn") },
            { QStringLiteral("availablePlans"), QStringLiteral("sgp") } }));
}

TEST_F(LocationChoiceTest, RanksByConnectTimeAndNamesTheFastest)
{
    // Ranked ascending: itm 31.25, sgp 45, icn 60, nrt 90.5. So itm is the fastest, and its exact
    // time is kept.
    times = { { QStringLiteral("nrt"), 90.5 }, { QStringLiteral("itm"), 31.25 }, { QStringLiteral("icn"), 60 },
        { QStringLiteral("sgp"), 45 } };
    const auto prepared = prepare();
    EXPECT_EQ(prepared.ranked, (QList<Region> { region("itm"), region("sgp"), region("icn"), region("nrt") }));
    EXPECT_EQ(prepared.fastestID, QStringLiteral("itm"));
    EXPECT_EQ(prepared.latencies.value(QStringLiteral("itm")), 31.25);
    EXPECT_EQ(prepared.latencies.size(), 4);
    EXPECT_EQ(prepared.osID, 2284);
}

TEST_F(LocationChoiceTest, MeasuresSideBySideSoTheWaitIsTheSlowestNotTheSum)
{
    times = { { QStringLiteral("nrt"), 200 }, { QStringLiteral("itm"), 50 }, { QStringLiteral("icn"), 120 },
        { QStringLiteral("sgp"), 80 } };
    const auto before = clock.monotonic();
    prepare();
    // One after another, the four would take 200 + 50 + 120 + 80 = 450 ms; side by side, the clock
    // moves only as far as the slowest, 200 ms.
    EXPECT_EQ(clock.monotonic() - before, 200ms);
    // All four started before the first one ended.
    EXPECT_EQ(started.size(), 4);
    // Ends arrive in order of their times (50, 80, 120 and 200 ms), not in table order.
    EXPECT_EQ(finished,
        (QStringList { QStringLiteral("itm"), QStringLiteral("sgp"), QStringLiteral("icn"), QStringLiteral("nrt") }));
}

TEST_F(LocationChoiceTest, UnmeasuredLocationsComeLastInTableOrder)
{
    times = { { QStringLiteral("nrt"), std::nullopt }, { QStringLiteral("itm"), 70 },
        { QStringLiteral("icn"), std::nullopt }, { QStringLiteral("sgp"), 40 } };
    const auto prepared = prepare();
    // Measured regions rank by time, sgp 40 before itm 70. nrt and icn follow in table order and
    // have no entry among the latencies.
    EXPECT_EQ(prepared.ranked, (QList<Region> { region("sgp"), region("itm"), region("nrt"), region("icn") }));
    EXPECT_FALSE(prepared.latencies.contains(QStringLiteral("nrt")));
    EXPECT_EQ(prepared.fastestID, QStringLiteral("sgp"));
}

TEST_F(LocationChoiceTest, NothingMeasuredKeepsTableOrderWithoutAFastest)
{
    for (const Region& r : Region::all(BuildInfo::bundled())) {
        times.insert(r.id, std::nullopt);
    }
    const auto prepared = prepare();
    // With no time at all, the ranking equals the bundled table and no region is named fastest.
    EXPECT_EQ(prepared.ranked, Region::all(BuildInfo::bundled()));
    EXPECT_EQ(prepared.fastestID, std::nullopt);
    EXPECT_TRUE(prepared.latencies.isEmpty());
}

TEST_F(LocationChoiceTest, AMeasureThatFailsMeasuredNothing)
{
    times = { { QStringLiteral("nrt"), 10 } };
    // Throws for every region except nrt. measureAll treats each throw as an unmeasured region
    // instead of failing as a whole, so only nrt's 10.0 remains. No clock is involved, as this
    // measure never sleeps.
    MeasureLatency failing = [](Region region, CancelToken) -> QCoro::Task<std::optional<double>> {
        if (region.id != QLatin1String("nrt")) {
            throw std::runtime_error("probe broke");
        }
        co_return 10.0;
    };
    const auto latencies = runTask(
        [&] { return LocationChoice::measureAll(Region::all(BuildInfo::bundled()), failing, CancelToken()); });
    EXPECT_EQ(latencies, (Latencies { { QStringLiteral("nrt"), 10.0 } }));
}

TEST_F(LocationChoiceTest, OnlyLocationsWithAUsablePlanAreRankedAndMeasured)
{
    // nrt offers a 1024 and a 2048 plan, itm only the 512 plan, icn nothing, and sgp only the 2048
    // plan. The expected outcome keeps nrt with the 1024 plan and sgp with the plan costing 10,
    // drops itm and icn, and measures just those two in table order.
    api->planList = { FakeVultrAPI::plan(
                          QStringLiteral("vc2-1c-1gb"), 1024, 5, { QStringLiteral("nrt"), QStringLiteral("icn") }),
        FakeVultrAPI::plan(QStringLiteral("vc2-1c-0.5gb"), 512, 2.5, { QStringLiteral("itm") }),
        FakeVultrAPI::plan(QStringLiteral("vc2-2c-2gb"), 2048, 10, { QStringLiteral("nrt"), QStringLiteral("sgp") }) };
    api->availability = { { QStringLiteral("nrt"), { QStringLiteral("vc2-1c-1gb"), QStringLiteral("vc2-2c-2gb") } },
        { QStringLiteral("itm"), { QStringLiteral("vc2-1c-0.5gb") } }, { QStringLiteral("icn"), {} },
        { QStringLiteral("sgp"), { QStringLiteral("vc2-2c-2gb") } } };
    const auto prepared = prepare();
    EXPECT_EQ(prepared.plans.keys().size(), 2);
    EXPECT_EQ(prepared.plans.value(QStringLiteral("nrt")).id, QStringLiteral("vc2-1c-1gb"));
    EXPECT_EQ(prepared.plans.value(QStringLiteral("sgp")).monthlyCost, 10);
    EXPECT_EQ(started, (QStringList { QStringLiteral("nrt"), QStringLiteral("sgp") }));
    EXPECT_EQ(prepared.ranked.size(), 2);
}

TEST_F(LocationChoiceTest, NoUsablePlanAnywhereMeasuresNothing)
{
    // With no availability at all, no region has a plan, so prepare measures nothing, ranks
    // nothing and names no fastest.
    api->availability.clear();
    const auto prepared = prepare();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(prepared.ranked.isEmpty());
    EXPECT_TRUE(prepared.plans.isEmpty());
    EXPECT_EQ(prepared.fastestID, std::nullopt);
}

TEST_F(LocationChoiceTest, AProviderFailureEndsAtOnceAndIsPassedOnUnchanged)
{
    // The failure is set for icn, the third availability call, so the run must stop before sgp is
    // asked.
    api->failFor(QStringLiteral("availablePlans"), QStringLiteral("icn"), VultrError::needsBilling());
    EXPECT_THROW(
        {
            try {
                prepare();
            } catch (const VultrError& error) {
                EXPECT_EQ(error, VultrError::needsBilling());
                throw;
            }
        },
        VultrError);
    // plans, ubuntuOSID and availablePlans for nrt, itm and icn make five calls; sgp is never
    // asked and measuring never starts.
    EXPECT_EQ(api->operations().size(), 5);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(LocationChoiceTest, CancellingWhileMeasuringEndsAtOnceWithCancelled)
{
    CancelToken token;
    // No clock driver is connected here, so the sleeps never end by time. Once all four measures
    // sleep, the token is cancelled from a zero-delay timer outside the signal handler.
    QObject::connect(&clock, &ManualClock::sleeperAdded, &clock, [&] {
        if (clock.sleepers() == 4) {
            QTimer::singleShot(0, &clock, [token] { token.cancel(); });
        }
    });
    EXPECT_THROW(
        runTask([&] { return LocationChoice::prepare(api, Region::all(BuildInfo::bundled()), measure(), token); }),
        Cancelled);
    // Cancelling removes every sleeper, and no measure reaches its end.
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(LocationChoiceTest, AMeasureThatIgnoresCancellingIsNotWaitedFor)
{
    CancelToken token;
    // Sleeps ten minutes on a token of its own, so cancelling the run's token cannot wake it.
    MeasureLatency stubborn = [this](Region, CancelToken) -> QCoro::Task<std::optional<double>> {
        co_await clock.sleep(10min, CancelToken());
        co_return 5.0;
    };
    // The cancel comes on the first turn of the event loop, before the clock has moved; measureAll
    // must throw Cancelled without waiting out the ten minutes.
    QTimer::singleShot(0, &clock, [token] { token.cancel(); });
    EXPECT_THROW(
        runTask([&] { return LocationChoice::measureAll(Region::all(BuildInfo::bundled()), stubborn, token); }),
        Cancelled);
    // The stubborn measures finish later into memory nobody reads.
    clock.advance(10min);
}

TEST(LocationChoice, PreselectsThePreferredLocationWhenRankedElseTheFirst)
{
    const QList<Region> ranked { *Region::named(QStringLiteral("icn"), BuildInfo::bundled()),
        *Region::named(QStringLiteral("nrt"), BuildInfo::bundled()) };
    // With no preferred region, the first ranked one is chosen.
    EXPECT_EQ(LocationChoice::preselect(ranked, std::nullopt).id, QStringLiteral("icn"));
    EXPECT_EQ(LocationChoice::preselect(ranked, Region::named(QStringLiteral("nrt"), BuildInfo::bundled())).id,
        QStringLiteral("nrt"));
    // sgp is not in the ranked list, so the first is chosen again.
    EXPECT_EQ(LocationChoice::preselect(ranked, Region::named(QStringLiteral("sgp"), BuildInfo::bundled())).id,
        QStringLiteral("icn"));
    // Equal means all three fields.
    Region moved = *Region::named(QStringLiteral("nrt"), BuildInfo::bundled());
    // A region with a different test host no longer equals the ranked nrt, so the first ranked
    // region is preselected.
    moved.testHost = QStringLiteral("elsewhere.test");
    EXPECT_EQ(LocationChoice::preselect(ranked, moved).id, QStringLiteral("icn"));
}
