// The control API client against a stand-in control API on loopback, through the live
// transport; time limits run on the ManualClock.
#include "tunnel/HealthCheck.h"

#include "fakes/FakeControlAPI.h"
#include "fakes/ManualClock.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;
using Stats = HealthCheck::Stats;

namespace {

// The address that the retest asks the proxy to test against. Nothing is served there; it only
// appears URL-encoded in the retest query.
const QUrl testPage(QStringLiteral("https://test.example/generate_204"));

class HealthCheckTest : public testing::Test
{
protected:
    // Requests are made only while the status file starts with "running". The secret is written
    // with a trailing line feed that the check must trim.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(api.port(), 0);
        setStatus("running smart since 2026-01-01T00:00:00Z\n");
        setSecret(api.secret().toUtf8() + '\n');
    }

    void setStatus(const QByteArray& text) { ASSERT_TRUE(TestFiles::write(paths.status(), text)); }
    void setSecret(const QByteArray& text) { ASSERT_TRUE(TestFiles::write(paths.secret(), text)); }

    // An empty probePage falls back to the fake API's probe page; the three addresses are the API
    // base, the probe page and the test page.
    HealthCheck makeCheck(QUrl probePage = {})
    {
        return HealthCheck(
            transport, clock, paths, { api.base(), probePage.isEmpty() ? api.probePage() : probePage, testPage });
    }

    // Each helper builds a fresh check and runs the coroutine to completion, so the files are read
    // again on every call.
    std::optional<Stats> stats()
    {
        const HealthCheck check = makeCheck();
        return runTask([&] { return check.stats(); });
    }
    std::optional<QString> active()
    {
        const HealthCheck check = makeCheck();
        return runTask([&] { return check.activeOutbound(); });
    }
    void retest()
    {
        const HealthCheck check = makeCheck();
        runTask([&] { return check.retestProtocols(); });
    }
    std::optional<int> probe(QUrl page = {})
    {
        const HealthCheck check = makeCheck(page);
        return runTask([&] { return check.probe(); });
    }

    // A port where nothing listens.
    static QUrl closedPort()
    {
        // Listening on port 0 picks a free port. The server closes when it goes out of scope on
        // return, so the URL points at a port where nothing listens.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    }

    QTemporaryDir dir;
    // paths depends on dir, which is declared just above it.
    HelperPaths paths { dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state")) };
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    ManualClock clock;
};

// The delays and the active protocol are what the fake reports for /proxies by default; the totals
// and connection count are set by the test.
Stats standInSample()
{
    Stats expected;
    expected.downloaded = 1'073'741'824;
    expected.uploaded = 52'428;
    expected.connections = 3;
    expected.delays
        = { { QStringLiteral("proxy"), 42 }, { QStringLiteral("reality"), 42 }, { QStringLiteral("hysteria2"), 57 } };
    expected.active = QStringLiteral("reality");
    return expected;
}

} // namespace

TEST_F(HealthCheckTest, StatsReadTheTotalsConnectionsDelaysAndTheProtocolInUse)
{
    api.setTraffic(1'073'741'824, 52'428);
    api.setConnections(3);
    EXPECT_EQ(stats(), standInSample());
    // A sample takes exactly one /connections and one /proxies request, and both carry the bearer
    // secret.
    ASSERT_EQ(api.requests().size(), 2);
    for (const auto& request : api.requests()) {
        // The secret file's line feed is not part of the secret.
        EXPECT_EQ(request.authorization, "Bearer " + api.secret().toUtf8());
    }
    EXPECT_EQ(api.count(QStringLiteral("/connections")), 1);
    EXPECT_EQ(api.count(QStringLiteral("/proxies")), 1);
}

TEST_F(HealthCheckTest, BothRequestsAreInFlightAtOnce)
{
    // Both replies are held. The wait only ends if the second request arrives while the first is
    // still unanswered.
    api.script(QStringLiteral("/connections"), FakeControlAPI::Reply::held());
    api.script(QStringLiteral("/proxies"), FakeControlAPI::Reply::held());
    const HealthCheck check = makeCheck();
    // The outer optional tells "not finished yet" apart from "finished with no sample".
    std::optional<std::optional<Stats>> result;
    const auto run = [&]() -> QCoro::Task<> { result = co_await check.stats(); };
    // The task object is kept alive until the end of the test so the coroutine can finish.
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 2; }, 10000)) << "the second waited for the first";
    // Clearing the scripts before release lets the held requests get the fake's normal replies.
    api.script(QStringLiteral("/connections"), {});
    api.script(QStringLiteral("/proxies"), {});
    api.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->active, QStringLiteral("reality"));
}

TEST_F(HealthCheckTest, WithoutASecretFileNothingIsSentButTheProbeStillRuns)
{
    // Without a secret, stats, activeOutbound and retestProtocols send nothing. The probe needs no
    // secret, and it reads 0 ms because the ManualClock never moves.
    QFile::remove(paths.secret());
    EXPECT_EQ(stats(), std::nullopt);
    EXPECT_EQ(active(), std::nullopt);
    retest();
    EXPECT_TRUE(api.requests().isEmpty());
    EXPECT_EQ(probe(), 0);
    ASSERT_EQ(api.requests().size(), 1);
    EXPECT_EQ(api.requests().first().path, QStringLiteral("/generate_204"));
}

TEST_F(HealthCheckTest, TheSecretIsTheTrimmedFileAndMayBeEmpty)
{
    const HealthCheck check = makeCheck();
    // The spaces and CR LF are trimmed away. A file that is only whitespace still yields a header
    // whose value ends after "Bearer ".
    setSecret("  s3cret \r\n");
    // clashRequest only builds the request; the two requests counted at the end come from stats().
    ASSERT_TRUE(check.clashRequest(QStringLiteral("/connections")));
    EXPECT_EQ(check.clashRequest(QStringLiteral("/connections"))->header("Authorization"), "Bearer s3cret");
    setSecret(" \n");
    ASSERT_TRUE(check.clashRequest(QStringLiteral("/connections")));
    EXPECT_EQ(check.clashRequest(QStringLiteral("/connections"))->header("Authorization"), "Bearer ");
    EXPECT_EQ(stats(), std::nullopt) << "the API refuses it";
    EXPECT_EQ(api.requests().size(), 2);
}

TEST_F(HealthCheckTest, ASecretThatWouldBreakTheHeaderIsNotSent)
{
    // A secret with an embedded line break, or one that is not valid UTF-8, stops every request
    // before it is sent.
    setSecret("first\r\nX-Injected: yes\n");
    EXPECT_EQ(stats(), std::nullopt);
    setSecret("\xff\xfe");
    EXPECT_EQ(active(), std::nullopt);
    EXPECT_TRUE(api.requests().isEmpty());
}

struct StatusCase
{
    const char* name;
    // none: no status file.
    std::optional<const char*> text;
};

// PrintTo makes gtest print the case name instead of the raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperNotRunning : public HealthCheckTest, public testing::WithParamInterface<StatusCase>
{
};

// Any status other than one beginning with lower-case "running" keeps the secret from being sent.
// This includes a missing or empty file, an error, and "Running" with a capital.
TEST_P(HelperNotRunning, TheSecretStaysHome)
{
    if (GetParam().text) {
        setStatus(*GetParam().text);
    } else {
        QFile::remove(paths.status());
    }
    EXPECT_EQ(stats(), std::nullopt);
    EXPECT_EQ(active(), std::nullopt);
    retest();
    EXPECT_TRUE(api.requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, HelperNotRunning,
    testing::Values(StatusCase { "noStatusFile", std::nullopt }, StatusCase { "empty", "" },
        StatusCase { "stopped", "stopped\n" }, StatusCase { "starting", "starting smart\n" },
        StatusCase { "error", "error smart sing-box exited\n" }, StatusCase { "capitalRunning", "Running smart\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HealthCheckTest, RunningInEitherModeMayBeAsked)
{
    setStatus("running global since 2026-01-01T00:00:00Z\n");
    // "global" in place of "smart" is still accepted as running.
    EXPECT_TRUE(stats().has_value());
}

TEST_F(HealthCheckTest, AWrongSecretIsNoAnswerNotAnIdleTunnel)
{
    setSecret("not-the-secret\n");
    EXPECT_EQ(stats(), std::nullopt);
    EXPECT_EQ(active(), std::nullopt);
    // A refused secret gives no answer at all rather than zero totals. Three requests reach the
    // API: two for stats and one for the active outbound.
    EXPECT_EQ(api.requests().size(), 3);
}

struct FailingCase
{
    const char* name;
    FakeControlAPI::Reply reply;
};

void PrintTo(const FailingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Failure shapes: an error status, a 404 even with a plausible body, a 200 with non-JSON, a 200
// with a JSON array, and a connection closed without reply.
const std::vector<FailingCase> failingReplies {
    { "serverError", FakeControlAPI::Reply::withStatus(500, R"({"message":"boom"})") },
    { "notFound", FakeControlAPI::Reply::withStatus(404, R"({"downloadTotal":5,"proxies":{}})") },
    { "notJson", FakeControlAPI::Reply::withStatus(200, "<html>proxy</html>") },
    { "jsonArray", FakeControlAPI::Reply::withStatus(200, "[]") },
    { "closedWithoutReply", FakeControlAPI::Reply::closed() },
};

class ConnectionsFailing : public HealthCheckTest, public testing::WithParamInterface<FailingCase>
{
};

// The /connections reply carries the totals, so its failure leaves no sample.
TEST_P(ConnectionsFailing, MeansNoSample)
{
    api.script(QStringLiteral("/connections"), GetParam().reply);
    EXPECT_EQ(stats(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Replies, ConnectionsFailing, testing::ValuesIn(failingReplies),
    [](const auto& info) { return std::string(info.param.name); });

class ProxiesFailing : public HealthCheckTest, public testing::WithParamInterface<FailingCase>
{
};

// A failed /proxies reply only drops delays and the active protocol; the totals of 10 and 20
// remain.
TEST_P(ProxiesFailing, LeavesTheTotalsWithoutDelays)
{
    api.setTraffic(10, 20);
    api.script(QStringLiteral("/proxies"), GetParam().reply);
    Stats expected;
    expected.downloaded = 10;
    expected.uploaded = 20;
    EXPECT_EQ(stats(), expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, ProxiesFailing, testing::ValuesIn(failingReplies),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HealthCheckTest, ASlowConnectionsReplyIsNoSampleAfterTwoSeconds)
{
    api.script(QStringLiteral("/connections"), FakeControlAPI::Reply::held());
    const HealthCheck check = makeCheck();
    std::optional<std::optional<Stats>> result;
    const auto run = [&]() -> QCoro::Task<> { result = co_await check.stats(); };
    auto task = run();
    // The wait is for both requests to arrive and the time limit to be sleeping on the ManualClock
    // before time moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 1 && api.requests().size() == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() == 1; }, 10000));
    // 1999 ms is just short of the two-second limit. settle runs pending work, so a premature
    // result would be seen.
    clock.advance(1999ms);
    ManualClock::settle();
    EXPECT_FALSE(result);
    // The final millisecond reaches 2000 ms, and the sample ends as none.
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(HealthCheckTest, ASlowProxiesReplyLeavesTheTotalsAfterTwoSeconds)
{
    api.setConnections(1);
    api.script(QStringLiteral("/proxies"), FakeControlAPI::Reply::held());
    const HealthCheck check = makeCheck();
    std::optional<std::optional<Stats>> result;
    const auto run = [&]() -> QCoro::Task<> { result = co_await check.stats(); };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 1 && api.requests().size() == 2; }, 10000));
    // The totals are in once their limit has stopped waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() == 1; }, 10000));
    // Two seconds after the /proxies request, its limit ends, and the sample keeps the connection
    // count without delays.
    clock.advance(2000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->connections, 1);
    EXPECT_TRUE((*result)->delays.isEmpty());
    EXPECT_EQ((*result)->active, std::nullopt);
}

TEST_F(HealthCheckTest, TheProbeTimesA204WithoutTheSecret)
{
    api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::held());
    const HealthCheck check = makeCheck();
    std::optional<std::optional<int>> latency;
    const auto run = [&]() -> QCoro::Task<> { latency = co_await check.probe(); };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 1; }, 10000));
    // The latency comes from the ManualClock, so moving it 250 ms before the release yields
    // exactly 250.
    clock.advance(250ms);
    api.script(QStringLiteral("/generate_204"), {});
    api.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return latency.has_value(); }, 10000));
    EXPECT_EQ(*latency, 250);
    // The probe goes out with no Authorization header.
    EXPECT_EQ(api.requests().first().authorization, QByteArray());
}

TEST_F(HealthCheckTest, AProbeThatIsNotA204IsNoAnswer)
{
    // A 200 portal page, a closed connection and a closed port all give no latency.
    api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::withStatus(200, "<html>portal</html>"));
    EXPECT_EQ(probe(), std::nullopt);
    api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::closed());
    EXPECT_EQ(probe(), std::nullopt);
    QUrl closed = closedPort();
    closed.setPath(QStringLiteral("/generate_204"));
    EXPECT_EQ(probe(closed), std::nullopt);
}

TEST_F(HealthCheckTest, TheActiveOutboundIsWhatTheGroupUsesNow)
{
    // The active outbound is the "now" field of /proxies/proxy. A missing or non-text now, or an
    // error status, gives none.
    EXPECT_EQ(active(), QStringLiteral("reality"));
    api.setNow(QStringLiteral("hysteria2"));
    EXPECT_EQ(active(), QStringLiteral("hysteria2"));
    EXPECT_EQ(api.requests().last().path, QStringLiteral("/proxies/proxy"));
    api.script(QStringLiteral("/proxies/proxy"), FakeControlAPI::Reply::withStatus(200, R"({"type":"URLTest"})"));
    EXPECT_EQ(active(), std::nullopt);
    api.script(QStringLiteral("/proxies/proxy"), FakeControlAPI::Reply::withStatus(200, R"({"now":7})"));
    EXPECT_EQ(active(), std::nullopt);
    api.script(QStringLiteral("/proxies/proxy"), FakeControlAPI::Reply::withStatus(500, R"({"now":"reality"})"));
    EXPECT_EQ(active(), std::nullopt);
}

TEST_F(HealthCheckTest, TheRetestTestsTheGroupAgainstTheTestPage)
{
    // A delay of 0 marks a failed test for reality; hysteria2 answered in 31 ms.
    api.setTestResults({ { QStringLiteral("reality"), 0 }, { QStringLiteral("hysteria2"), 31 } });
    retest();
    ASSERT_EQ(api.requests().size(), 1);
    EXPECT_EQ(api.requests().first().path, QStringLiteral("/group/proxy/delay"));
    EXPECT_EQ(
        api.requests().first().query, QStringLiteral("url=https%3A%2F%2Ftest.example%2Fgenerate_204&timeout=8000"));
    EXPECT_EQ(api.requests().first().authorization, "Bearer " + api.secret().toUtf8());
    // The failed test leaves the member out; the group moved to the one that answered.
    const auto after = stats();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->active, QStringLiteral("hysteria2"));
    EXPECT_FALSE(after->delays.contains(QStringLiteral("reality")));
    EXPECT_EQ(after->delays.value(QStringLiteral("hysteria2")), 31);
}

TEST_F(HealthCheckTest, TheRetestWaitsTenSecondsAtMost)
{
    // The held reply shows that the check's own limit is 10 s: 9999 ms is not enough and one more
    // millisecond ends the wait.
    api.script(QStringLiteral("/group/proxy/delay"), FakeControlAPI::Reply::held());
    const HealthCheck check = makeCheck();
    bool done = false;
    const auto run = [&]() -> QCoro::Task<> {
        co_await check.retestProtocols();
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 1; }, 10000));
    clock.advance(9999ms);
    ManualClock::settle();
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
}

namespace {

// The live transport, noting how each request ended: the reply's status, or none.
class NotingTransport : public HTTPTransport
{
public:
    // Each request's outcome is recorded: a status when the live transport answers, or none when
    // it throws Failure, which is then rethrown.
    QCoro::Task<Response> send(Request request, CancelToken token) override
    {
        std::optional<Response> reply;
        try {
            // The reply is filled inside try so the catch can record a failure apart from a reply.
            reply = co_await m_live.send(std::move(request), std::move(token));
        } catch (const Failure&) {
            outcomes.append(std::nullopt);
            throw;
        }
        outcomes.append(reply->status);
        co_return *reply;
    }

    QList<std::optional<int>> outcomes;

private:
    URLSessionTransport m_live;
};

} // namespace

// The reply comes after 7 s of real time, and runTask is given 30 s. A single 200 outcome shows
// that no shorter idle limit cut the request.
TEST_F(HealthCheckTest, TheRetestHearsAnAnswerThatTakesSevenSeconds)
{
    // The proxy says nothing while it tests the protocols: no shorter idle limit may cut the wait.
    api.script(QStringLiteral("/group/proxy/delay"), FakeControlAPI::Reply::after(7000ms));
    const auto noting = std::make_shared<NotingTransport>();
    const HealthCheck check(noting, clock, paths, { api.base(), api.probePage(), testPage });
    runTask([&] { return check.retestProtocols(); }, 30s);
    EXPECT_EQ(noting->outcomes, (QList<std::optional<int>> { 200 }));
}

TEST_F(HealthCheckTest, NothingAnswersOnAClosedPort)
{
    // The API and probe addresses both point at closed ports. Every call must still return, the
    // first two with none.
    const HealthCheck check(transport, clock, paths, { closedPort(), closedPort(), testPage });
    EXPECT_EQ(runTask([&] { return check.stats(); }), std::nullopt);
    EXPECT_EQ(runTask([&] { return check.activeOutbound(); }), std::nullopt);
    runTask([&] { return check.retestProtocols(); });
}

// --- Reading the replies ---

struct ReadCase
{
    // A connections body, an optional proxies body (none meaning no proxies reply) and the
    // expected result.
    const char* name;
    const char* connections;
    std::optional<const char*> proxies;
    std::optional<Stats> expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadStats : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadStats, FollowsTheShapeOfTheReplies)
{
    const auto& c = GetParam();
    std::optional<QByteArray> proxies;
    if (c.proxies) {
        proxies = QByteArray(*c.proxies);
    }
    // readStats parses the two bodies without any network.
    EXPECT_EQ(HealthCheck::readStats(QByteArray(c.connections), proxies), c.expected);
}

namespace {

// The arguments are totals down and up, the connection count, the per-protocol delays and the
// active protocol, in Stats order.
Stats sample(qint64 down, qint64 up, int open, QMap<QString, int> delays = {}, std::optional<QString> active = {})
{
    return Stats { down, up, open, std::move(delays), std::move(active) };
}

const char* noProxies = R"({"proxies":{}})";

} // namespace

// Missing or non-number totals read 0. The connection count is the length of a "connections"
// array, and any other type counts 0.
INSTANTIATE_TEST_SUITE_P(Cases, ReadStats,
    testing::Values(ReadCase { "noDownloadTotalTwoConnections", R"({"uploadTotal":7,"connections":[{},{}]})", noProxies,
                        sample(0, 7, 2) },
        ReadCase { "totalsNotNumbers", R"({"downloadTotal":"5","uploadTotal":null,"connections":{}})", noProxies,
            sample(0, 0, 0) },
        ReadCase { "bigTotals", R"({"downloadTotal":5000000000000,"uploadTotal":1,"connections":null})", noProxies,
            sample(5'000'000'000'000, 1, 0) },
        // Totals beyond what a 64-bit count holds count as missing, never converted.
        ReadCase { "totalsOf2To63And1e300", R"({"downloadTotal":9223372036854775808,"uploadTotal":1e300})", noProxies,
            sample(0, 0, 0) },
        ReadCase {
            "totalsFarBelowTheRange", R"({"downloadTotal":-1e300,"uploadTotal":-1.5e19})", noProxies, sample(0, 0, 0) },
        ReadCase { "totalsAtTheTopOfTheRange",
            R"({"downloadTotal":9223372036854775807,"uploadTotal":9223372036854774784.0})", noProxies,
            sample(std::numeric_limits<qint64>::max(), 9'223'372'036'854'774'784, 0) },
        ReadCase { "connectionsNotAnObject", "[1,2]", noProxies, std::nullopt },
        ReadCase { "connectionsNotJson", "upstream error", noProxies, std::nullopt },
        ReadCase { "latestDelayZeroLeavesTheMemberOut", R"({})",
            R"({"proxies":{"reality":{"history":[{"delay":40},{"delay":0}]}}})", sample(0, 0, 0) },
        ReadCase { "groupWithNowAndHistory", R"({})",
            R"({"proxies":{"proxy":{"now":"reality","history":[{"delay":12}]}}})",
            sample(0, 0, 0, { { QStringLiteral("proxy"), 12 } }, QStringLiteral("reality")) },
        ReadCase { "groupWithoutTextNow", R"({})", R"({"proxies":{"proxy":{"now":3,"history":[]}}})", sample(0, 0, 0) },
        ReadCase { "memberThatIsTextIsSkipped", R"({})",
            R"({"proxies":{"note":"text","reality":{"history":[{"delay":9}]}}})",
            sample(0, 0, 0, { { QStringLiteral("reality"), 9 } }) },
        ReadCase { "fractionalOrMissingDelay", R"({})",
            R"({"proxies":{"a":{"history":[{"delay":4.5}]},"b":{"history":[{"time":"x"}]},"c":{"history":[{"delay":-3}]}}})",
            sample(0, 0, 0) },
        ReadCase { "historyThatIsNotAllObjects", R"({})", R"({"proxies":{"a":{"history":[1,{"delay":9}]}}})",
            sample(0, 0, 0) },
        ReadCase { "proxiesOfAnotherShape", R"({"downloadTotal":3})", R"({"proxies":[]})", sample(3, 0, 0) },
        ReadCase { "noProxiesReply", R"({"downloadTotal":3})", std::nullopt, sample(3, 0, 0) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HealthCheckTest, NoProxyOfTheEnvironmentIsUsed)
{
    // A proxy would see the secret; these point at a port where nothing listens.
    const QByteArray dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort().port()).toUtf8();
    for (const char* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" }) {
        qputenv(name, dead);
    }
    // The guard unsets the variables on every exit path so later tests run without them.
    const auto restore = qScopeGuard([] {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" }) {
            qunsetenv(name);
        }
    });
    // A sample and a 0 ms probe show that both kinds of request went straight to loopback.
    EXPECT_TRUE(stats().has_value());
    EXPECT_EQ(probe(), 0);
}
