// Servers deleted at the provider through a list that survives a restart, retried with back-off
// until the provider confirms.
#include "builder/KeyEntry.h"
#include "builder/PendingDeletions.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

// One back-off case: how many failed runs came before, and the multiplier expected for the next
// wait.
struct FactorRow
{
    const char* name;
    qint64 retries;
    qint64 factor;
};

void PrintTo(const FactorRow& row, std::ostream* out)
{
    *out << row.name;
}

class BackOffTest : public ::testing::TestWithParam<FactorRow>
{
};

// Checks both the multiplier and the delay, which is the base times the multiplier: at four
// retries, 20 s × 15 gives 300 s.
TEST_P(BackOffTest, DoublesUpToFifteenAndHoldsForAnyCount)
{
    EXPECT_EQ(PendingDeletions::factor(GetParam().retries), GetParam().factor);
    EXPECT_EQ(PendingDeletions::delay(20s, GetParam().retries), 20s * GetParam().factor);
}

// The multiplier doubles (1, 2, 4, 8) and would reach 16 at four retries, but is held at 15 from
// there on. Counts from 31 to 65 and the largest qint64 check that a shift past the width of the
// type does not wrap back to a small value. Negative counts give 1.
INSTANTIATE_TEST_SUITE_P(PendingDeletions, BackOffTest,
    ::testing::Values(FactorRow { "First", 0, 1 }, FactorRow { "Second", 1, 2 }, FactorRow { "Third", 2, 4 },
        FactorRow { "Fourth", 3, 8 }, FactorRow { "FifthIsHeld", 4, 15 }, FactorRow { "Sixth", 5, 15 },
        FactorRow { "ThirtyOne", 31, 15 }, FactorRow { "ThirtyTwo", 32, 15 }, FactorRow { "SixtyThree", 63, 15 },
        FactorRow { "SixtyFour", 64, 15 }, FactorRow { "SixtyFive", 65, 15 },
        FactorRow { "Largest", std::numeric_limits<qint64>::max(), 15 }, FactorRow { "Negative", -1, 1 },
        FactorRow { "Smallest", std::numeric_limits<qint64>::min(), 1 }),
    [](const auto& info) { return std::string(info.param.name); });

class PendingDeletionsTest : public ::testing::Test
{
protected:
    // A call still held at the end waits on the fake, which its waiting frame keeps alive; let
    // it answer, so both go once the program's last turns of the event loop run.
    ~PendingDeletionsTest() override { api->releaseAll(); }

    // The keychain holds a key, so runs can reach the provider, which starts with two untagged
    // instances.
    PendingDeletionsTest()
    {
        secret->secret = QStringLiteral("KEY");
        api->instanceList = { instance("inst-1"), instance("inst-2") };
    }

    // An instance with the given id and tags, all other fields left at their defaults.
    static FakeVultrAPI::Instance instance(const char* id, QStringList tags = {})
    {
        FakeVultrAPI::Instance made;
        made.record.id = QLatin1String(id);
        made.tags = std::move(tags);
        return made;
    }

    // Each run's key goes through this factory, which records the key in api->keys and hands back
    // the same shared provider. The base delay is 20 s on the manual clock.
    std::unique_ptr<PendingDeletions> make()
    {
        return std::make_unique<PendingDeletions>(
            files, keys,
            [this](const QString& key) {
                api->keys.append(key);
                return api;
            },
            clock, 20s);
    }

    void retry(PendingDeletions& deletions)
    {
        // Drives one run to its end.
        runTask([&] { return deletions.retryPendingDeletes(); });
    }

    // Lets the back-off wait pass, then waits for the run it starts to end.
    void passWait(PendingDeletions& deletions, std::chrono::milliseconds expected)
    {
        // The scheduled wait must equal the expected back-off exactly before the clock moves past
        // it.
        ASSERT_EQ(clock.nextWake(), expected);
        // The spy is set up before advancing because the run it wakes may end inside advance. In
        // that case the existing count suffices; otherwise it waits up to 5 s.
        QSignalSpy ended(&deletions, &PendingDeletions::runEnded);
        clock.advance(expected);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    }

    // The list is stored under this temporary directory, which is removed with the fixture;
    // reading the directory anew shows what survives a restart.
    QTemporaryDir dir;
    BuildFiles files { dir.path() };
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    // KeyEntry reads the same store the test sets, so the runs see keychain and retry key as the
    // test arranged them.
    std::shared_ptr<KeyEntry> keys = std::make_shared<KeyEntry>(secret);
    std::shared_ptr<FakeVultrAPI> api = std::make_shared<FakeVultrAPI>();
    ManualClock clock;
};

TEST_F(PendingDeletionsTest, AnEmptyListAsksNothingAndResetsTheSeries)
{
    auto deletions = make();
    // With nothing pending, the key factory is never called and nothing is asked; the retry count
    // stays 0 and nothing waits.
    retry(*deletions);
    EXPECT_TRUE(api->calls.isEmpty());
    EXPECT_TRUE(api->keys.isEmpty());
    EXPECT_EQ(deletions->retries(), 0);
    EXPECT_FALSE(deletions->retryScheduled());
}

TEST_F(PendingDeletionsTest, AConfirmedDeletionLeavesTheList)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    auto deletions = make();
    retry(*deletions);
    // The keychain key serves the run, the delete is asked once, and the confirmed entry leaves
    // the list.
    EXPECT_EQ(api->keys, QStringList { QStringLiteral("KEY") });
    EXPECT_EQ(api->callsOf(QStringLiteral("deleteInstance")).size(), 1);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_EQ(api->find(QStringLiteral("inst-1")), nullptr);
    EXPECT_FALSE(deletions->retryScheduled());
}

TEST_F(PendingDeletionsTest, WithoutAnyKeyNothingIsTriedAndNoRetryWaits)
{
    // Neither keychain nor retry key holds anything. The entry stays, yet no wait is scheduled,
    // since repeating the run would still have no key.
    secret->secret.reset();
    files.addPendingDelete(QStringLiteral("inst-1"));
    auto deletions = make();
    retry(*deletions);
    EXPECT_TRUE(api->calls.isEmpty());
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-1") });
    EXPECT_FALSE(deletions->retryScheduled());
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST_F(PendingDeletionsTest, TheRetryKeyServesWhenTheKeychainHasNone)
{
    secret->secret.reset();
    // accepted stores into the keychain and keeps the key in memory; clearing the keychain
    // afterwards leaves only the retry key for the run.
    runTask([&] { return keys->accepted(QStringLiteral("IN-MEMORY")); });
    secret->secret.reset();
    files.addPendingDelete(QStringLiteral("inst-1"));
    auto deletions = make();
    retry(*deletions);
    EXPECT_EQ(api->keys, QStringList { QStringLiteral("IN-MEMORY") });
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
}

TEST_F(PendingDeletionsTest, AFailingEntryDoesNotKeepTheNextFromBeingDeleted)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    files.addPendingDelete(QStringLiteral("inst-2"));
    // Only deleting inst-1 fails. The run goes on to inst-2 and deletes it, keeps inst-1, and
    // schedules a retry.
    api->failFor(QStringLiteral("deleteInstance"), QStringLiteral("inst-1"), VultrError::unreachable());
    auto deletions = make();
    retry(*deletions);
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-1") });
    EXPECT_EQ(api->find(QStringLiteral("inst-2")), nullptr);
    EXPECT_TRUE(deletions->retryScheduled());
}

TEST_F(PendingDeletionsTest, AnInstanceAlreadyGoneCountsAsDeleted)
{
    // inst-gone is not among the provider's instances; the answer for an unknown instance is taken
    // as confirmation.
    files.addPendingDelete(QStringLiteral("inst-gone"));
    auto deletions = make();
    retry(*deletions);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
}

TEST_F(PendingDeletionsTest, ATagMatchingNoInstanceLeavesAfterOneRun)
{
    // An entry with the tag prefix lists the instances carrying the tag, passing it without the
    // prefix, and deletes each one. A listing that finds none removes the entry without any
    // delete.
    files.addPendingDelete(QStringLiteral("tag:skerrow-none"));
    auto deletions = make();
    retry(*deletions);
    EXPECT_EQ(api->callsOf(QStringLiteral("instances")),
        (QList<FakeVultrAPI::Call> { { QStringLiteral("instances"), QStringLiteral("skerrow-none") } }));
    EXPECT_TRUE(api->callsOf(QStringLiteral("deleteInstance")).isEmpty());
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
}

TEST_F(PendingDeletionsTest, ATagStaysUntilEveryInstanceCarryingItIsGone)
{
    api->instanceList = { instance("inst-a", { QStringLiteral("skerrow-t") }), instance("inst-other"),
        instance("inst-b", { QStringLiteral("skerrow-t") }) };
    // Only the first delete fails: inst-a stays while inst-b is deleted, and inst-other, being
    // untagged, is never touched.
    api->failNext(QStringLiteral("deleteInstance"), VultrError::other(QStringLiteral("busy")));
    files.addPendingDelete(QStringLiteral("tag:skerrow-t"));
    auto deletions = make();
    retry(*deletions);
    // The first delete failed, the second went on.
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("tag:skerrow-t") });
    EXPECT_NE(api->find(QStringLiteral("inst-a")), nullptr);
    EXPECT_EQ(api->find(QStringLiteral("inst-b")), nullptr);

    api->calls.clear();
    passWait(*deletions, 20s);
    // After the 20 s wait the listing finds only inst-a, so the run lists once, deletes once, and
    // the tag leaves the list.
    EXPECT_EQ(api->operations(), (QStringList { QStringLiteral("instances"), QStringLiteral("deleteInstance") }));
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_NE(api->find(QStringLiteral("inst-other")), nullptr);
}

TEST_F(PendingDeletionsTest, ATagWhoseListingFailsStays)
{
    api->instanceList = { instance("inst-a", { QStringLiteral("skerrow-t") }) };
    // With the listing failed there is nothing to delete, and the entry stays for a later run.
    api->failNext(QStringLiteral("instances"), VultrError::unreachable());
    files.addPendingDelete(QStringLiteral("tag:skerrow-t"));
    auto deletions = make();
    retry(*deletions);
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("tag:skerrow-t") });
    EXPECT_TRUE(api->callsOf(QStringLiteral("deleteInstance")).isEmpty());
}

TEST_F(PendingDeletionsTest, FailedRunsWaitTwentyFortyEightyAndTheSeriesStartsOverOnceEmpty)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    api->failFor(QStringLiteral("deleteInstance"), QStringLiteral("inst-1"), VultrError::unreachable());
    auto deletions = make();
    retry(*deletions);
    // The first failed run counts one retry and schedules 20 s; each waited run that fails again
    // doubles the wait.
    EXPECT_EQ(deletions->retries(), 1);
    passWait(*deletions, 20s);
    EXPECT_EQ(deletions->retries(), 2);
    passWait(*deletions, 40s);
    passWait(*deletions, 80s);
    passWait(*deletions, 160s);
    // 20 s times the held factor of 15: every further wait is 300 s.
    passWait(*deletions, 300s);
    passWait(*deletions, 300s);
    // One run started by hand plus six started by waits make seven delete attempts.
    EXPECT_EQ(api->callsOf(QStringLiteral("deleteInstance")).size(), 7);
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-1") });

    // The provider confirms at last: the list empties and the series ends.
    api->clearFailures();
    // This waited run is confirmed, so the count returns to 0 and no further wait is scheduled.
    passWait(*deletions, 300s);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_EQ(deletions->retries(), 0);
    EXPECT_FALSE(deletions->retryScheduled());

    // The next failure waits 20 s again.
    api->instanceList = { instance("inst-3") };
    api->failFor(QStringLiteral("deleteInstance"), QStringLiteral("inst-3"), VultrError::unreachable());
    // The spy exists before discard because the run that discard starts may end within the call.
    QSignalSpy ended(deletions.get(), &PendingDeletions::runEnded);
    deletions->discard(QStringLiteral("inst-3"));
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    // The counter was reset, so the first failure of the new series waits the base 20 s again.
    EXPECT_EQ(clock.nextWake(), 20s);
}

TEST_F(PendingDeletionsTest, RunsOfOtherTriggersWhileARetryWaitsNeitherWaitAgainNorCount)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    api->failFor(QStringLiteral("deleteInstance"), QStringLiteral("inst-1"), VultrError::unreachable());
    auto deletions = make();
    // Only the first failed run schedules a wait. The two runs started while it waits still try
    // the delete, making three attempts, but neither adds a sleeper nor raises the count past 1.
    retry(*deletions);
    retry(*deletions);
    retry(*deletions);
    EXPECT_EQ(api->callsOf(QStringLiteral("deleteInstance")).size(), 3);
    EXPECT_EQ(deletions->retries(), 1);
    EXPECT_EQ(clock.sleepers(), 1);
    EXPECT_EQ(clock.nextWake(), 20s);
}

TEST_F(PendingDeletionsTest, TwoCallsGiveTwoRunsTheSecondAfterTheFirstEnded)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    files.addPendingDelete(QStringLiteral("inst-2"));
    // Each delete is held until released, so the test can see how far each run got.
    api->hold(QStringLiteral("deleteInstance"));
    auto deletions = make();

    bool firstDone = false;
    bool secondDone = false;
    // Each run starts when its coroutine lambda is called; the flag is set only once
    // retryPendingDeletes has returned.
    auto first = [](PendingDeletions* d, bool* done) -> QCoro::Task<> {
        co_await d->retryPendingDeletes();
        *done = true;
    }(deletions.get(), &firstDone);
    auto second = [](PendingDeletions* d, bool* done) -> QCoro::Task<> {
        co_await d->retryPendingDeletes();
        *done = true;
    }(deletions.get(), &secondDone);

    // The first run waits on its first delete; the second has not begun.
    ManualClock::settle();
    // Only one delete has been asked: the second run waits for the first instead of starting its
    // own.
    EXPECT_EQ(api->waiting(QStringLiteral("deleteInstance")), 1);
    EXPECT_EQ(api->calls.size(), 1);

    // Let the first run go on one call at a time: it alone is asking.
    api->release(QStringLiteral("deleteInstance"));
    api->hold(QStringLiteral("deleteInstance"));
    ManualClock::settle();
    EXPECT_EQ(api->waiting(QStringLiteral("deleteInstance")), 1);
    EXPECT_EQ(api->calls.size(), 2);
    EXPECT_FALSE(firstDone);

    api->release(QStringLiteral("deleteInstance"));
    ManualClock::settle();
    // Both runs end once the last delete answers. The second run found the list empty and made no
    // call, so two calls remain in all.
    EXPECT_TRUE(firstDone);
    // The second run found the list empty and asked nothing.
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(api->calls.size(), 2);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
}

TEST_F(PendingDeletionsTest, DiscardAddsAndStartsARunAtOnce)
{
    auto deletions = make();
    QSignalSpy ended(deletions.get(), &PendingDeletions::runEnded);
    // Discarding the same id twice starts two runs; the assert waits up to twice 5 s until both
    // have ended. Afterwards the instance is gone and no entry remains.
    deletions->discard(QStringLiteral("inst-2"));
    deletions->discard(QStringLiteral("inst-2"));
    ASSERT_TRUE(ended.count() >= 2 || (ended.wait(5000) && (ended.count() >= 2 || ended.wait(5000))));
    EXPECT_EQ(api->find(QStringLiteral("inst-2")), nullptr);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
}

TEST_F(PendingDeletionsTest, TheListSurvivesARestartAndIsWorkedThroughAgain)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    api->failFor(QStringLiteral("deleteInstance"), QStringLiteral("inst-1"), VultrError::unreachable());
    auto deletions = make();
    retry(*deletions);
    ASSERT_TRUE(deletions->retryScheduled());
    // The application quits while the retry waits.
    deletions.reset();
    // Destroying the object while it waits removes its sleeper; the entry stays on disk, as a
    // fresh BuildFiles on the same directory reads it.
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_EQ(BuildFiles(dir.path()).pendingDeletes(), QStringList { QStringLiteral("inst-1") });

    api->clearFailures();
    // A new object on the same directory finds the entry and, now that deletes succeed, works it
    // off.
    auto relaunched = make();
    retry(*relaunched);
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_EQ(api->find(QStringLiteral("inst-1")), nullptr);
}

TEST_F(PendingDeletionsTest, GoingAwayMidRunLetsItsWaiterGoAndKeepsTheList)
{
    files.addPendingDelete(QStringLiteral("inst-1"));
    api->hold(QStringLiteral("deleteInstance"));
    auto deletions = make();
    bool done = false;
    auto waiting = [](PendingDeletions* d, bool* done) -> QCoro::Task<> {
        co_await d->retryPendingDeletes();
        *done = true;
    }(deletions.get(), &done);
    ManualClock::settle();
    // Destroying the object during the held delete lets the caller awaiting the run finish.
    deletions.reset();
    ManualClock::settle();
    EXPECT_TRUE(done);
    // The held reply arrives after the owner went: the confirmed deletion still leaves the list,
    // and nothing that is gone is touched.
    api->release(QStringLiteral("deleteInstance"));
    ManualClock::settle();
    // The entry is read from the fixture's files, which outlive the object, and no back-off wait
    // is left on the clock.
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_EQ(clock.sleepers(), 0);
}
