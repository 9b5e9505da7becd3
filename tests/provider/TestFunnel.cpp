// The usage counter against a real HTTP server on loopback and a temporary settings file.
#include "fakes/FakeVultr.h"
#include "platform/Settings.h"
#include "provider/Funnel.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Each test gets a fresh settings file in its own temporary folder and a fake HTTP server on
// loopback whose requests it can inspect.
class FunnelTest : public ::testing::Test
{
protected:
    std::optional<QUrl> counterBase() const { return fake.origin(); }

    // report gives no task when nothing is to be sent, so a missing task fails the test here;
    // otherwise the task is run with a ten-second limit.
    static void await(std::optional<QCoro::Task<>>& task)
    {
        ASSERT_TRUE(task.has_value());
        runTask([&] { return std::move(*task); }, 10s);
    }

    QList<FakeVultr::Request> counted() const { return fake.requests("POST", QStringLiteral("/v1/count")); }

    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    FakeVultr fake;
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>(30s);
};

TEST_F(FunnelTest, SendsAMilestoneOnceAsTheServiceExpects)
{
    // Answers every counting POST with 204 and an empty body.
    fake.setDefault("POST", QStringLiteral("/v1/count"), FakeVultr::Reply::raw(204, QByteArray()));
    Funnel funnel(counterBase(), transport, settings, false);
    auto first = funnel.report(FunnelStep::buildOK);
    await(first);
    // The step is already in the record, so a second report makes no task.
    EXPECT_FALSE(funnel.report(FunnelStep::buildOK).has_value());

    ASSERT_EQ(counted().size(), 1);
    const FakeVultr::Request request = counted().first();
    EXPECT_EQ(request.body, R"({"step":"build_ok"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Skerrow");
    EXPECT_EQ(settings.stringList(Funnel::reportedKey), QStringList { QStringLiteral("build_ok") });
}

TEST_F(FunnelTest, KeepsTheRecordSortedAndAppendsToABasePath)
{
    // With a base whose path ends in count/, the request path is appended to it, giving
    // /count/v1/count.
    Funnel funnel(QUrl(fake.origin().toString() + QStringLiteral("count/")), transport, settings, false);
    auto a = funnel.report(FunnelStep::vultrStep);
    auto b = funnel.report(FunnelStep::buildFailed);
    await(a);
    await(b);
    // vultr_step was reported first, yet the record is kept sorted.
    EXPECT_EQ(settings.stringList(Funnel::reportedKey),
        (QStringList { QStringLiteral("build_failed"), QStringLiteral("vultr_step") }));
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/count/v1/count")).size(), 2);
}

TEST_F(FunnelTest, AFailedSendIsNeverRepeated)
{
    // Nothing listens there, so the send fails; the awaited task still ends without throwing and
    // the step is recorded all the same.
    Funnel funnel(FakeVultr::closedPortBase(), transport, settings, false);
    auto task = funnel.report(FunnelStep::firstLaunch);
    EXPECT_NO_THROW(await(task));
    EXPECT_FALSE(funnel.report(FunnelStep::firstLaunch).has_value());
    EXPECT_EQ(settings.stringList(Funnel::reportedKey), QStringList { QStringLiteral("first_launch") });
}

TEST_F(FunnelTest, TheRecordOutlivesTheCounter)
{
    {
        Funnel funnel(counterBase(), transport, settings, false);
        auto task = funnel.report(FunnelStep::firstLaunch);
        await(task);
    }
    // A new Settings on the same file shows the record was written to the file, not just held in
    // memory.
    Settings reopened(settings.filePath());
    Funnel later(counterBase(), transport, reopened, false);
    EXPECT_FALSE(later.report(FunnelStep::firstLaunch).has_value());
    EXPECT_EQ(counted().size(), 1);
}

TEST_F(FunnelTest, AnExistingInstallNeverSends)
{
    // An existing install starts with every step's raw value recorded, sorted, so no step is sent.
    Funnel funnel(counterBase(), transport, settings, true);
    QStringList all;
    for (const FunnelStep& step : FunnelStep::allCases()) {
        all.append(step.rawValue());
    }
    all.sort();
    EXPECT_EQ(settings.stringList(Funnel::reportedKey), all);
    for (const FunnelStep& step : FunnelStep::allCases()) {
        EXPECT_FALSE(funnel.report(step).has_value());
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(FunnelTest, AnExistingInstallLeavesAPresentListAlone)
{
    // A record already present, even an empty one, is kept as it is, so the existing-install flag
    // fills nothing and steps are still sent.
    settings.setStringList(Funnel::reportedKey, {});
    Funnel funnel(counterBase(), transport, settings, true);
    EXPECT_TRUE(settings.contains(Funnel::reportedKey));
    EXPECT_TRUE(settings.stringList(Funnel::reportedKey).isEmpty());
    auto task = funnel.report(FunnelStep::buildStarted);
    await(task);
    EXPECT_EQ(counted().size(), 1);
}

TEST_F(FunnelTest, WithoutABaseNothingIsRecordedOrSent)
{
    // Both an absent base and an empty URL turn reporting off and leave the record untouched.
    for (const std::optional<QUrl>& base : { std::optional<QUrl>(), std::optional<QUrl>(QUrl()) }) {
        Funnel funnel(base, transport, settings, false);
        EXPECT_FALSE(funnel.report(FunnelStep::firstLaunch).has_value());
    }
    EXPECT_FALSE(settings.contains(Funnel::reportedKey));

    // A later run with a base address still sends the milestone.
    Funnel configured(counterBase(), transport, settings, false);
    auto task = configured.report(FunnelStep::firstLaunch);
    await(task);
    EXPECT_EQ(counted().size(), 1);
}

TEST_F(FunnelTest, AMilestoneIsSentEvenWhenNobodyKeepsTheTaskOrTheCounter)
{
    // The launch code's receiver drops the task at once, and the counter may go before the
    // request is answered.
    QSignalSpy received(&fake, &FakeVultr::requestReceived);
    {
        auto funnel = std::make_unique<Funnel>(counterBase(), transport, settings, false);
        // The task is dropped at once and the counter destroyed at the end of this scope, before
        // any answer arrives.
        funnel->report(FunnelStep::vultrKeyOK).reset();
    }
    // Waits on the server's signal, since no task is left to await.
    ASSERT_TRUE(received.wait(5000));
    ASSERT_EQ(counted().size(), 1);
    EXPECT_EQ(counted().first().body, R"({"step":"vultr_key_ok"})");
}
