// The request routine of the provider client against a real HTTP server on loopback: error
// replies, retries, time-outs, cancellation, decoding and paging.
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "platform/Cancelled.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <variant>

using namespace std::chrono_literals;
using Kind = VultrError::Kind;
using Reply = FakeVultr::Reply;

namespace {

// Counts what the client sends, including sends that never reach a server.
class CountingTransport : public HTTPTransport
{
public:
    // Wraps another transport, so the real HTTP path still runs while every request the client
    // hands over is recorded.
    explicit CountingTransport(std::shared_ptr<HTTPTransport> inner)
        : m_inner(std::move(inner))
    {
    }

    QCoro::Task<Response> send(Request request, CancelToken token) override
    {
        // Recorded before the inner send is awaited, so a send that fails at once, as one to a
        // closed port does, still counts.
        sent.append(request);
        co_return co_await m_inner->send(std::move(request), std::move(token));
    }

    QList<Request> sent;

private:
    std::shared_ptr<HTTPTransport> m_inner;
};

// Answers each send with the next scripted outcome: a response or a thrown error.
class ScriptedTransport : public HTTPTransport
{
public:
    using Outcome = std::variant<Response, Failure::Kind, std::string>;

    // Takes scripted outcomes in order, and throws Failure::other once they run out. A
    // Failure::Kind becomes a thrown transport Failure, and a string becomes a std::runtime_error,
    // which stands for an error that is not a network one.
    QCoro::Task<Response> send(Request request, CancelToken) override
    {
        sent.append(request);
        const Outcome outcome = outcomes.isEmpty() ? Outcome(Failure::other) : outcomes.takeFirst();
        if (const auto* kind = std::get_if<Failure::Kind>(&outcome)) {
            throw Failure(*kind);
        }
        if (const auto* message = std::get_if<std::string>(&outcome)) {
            throw std::runtime_error(*message);
        }
        co_return std::get<Response>(outcome);
    }

    QList<Outcome> outcomes;
    QList<Request> sent;
};

} // namespace

class VultrClientTest : public ::testing::Test
{
protected:
    // The idle time-out is short only where a test waits for it to pass.
    Vultr client(const QUrl& base, std::chrono::milliseconds timeout = 5s)
    {
        // With 1000 ms here, the retry tests see pauses of 1000 ms and then 2000 ms. The last
        // argument is the idle time-out.
        return Vultr(FakeVultr::apiKey, base, transport, clock, 1000ms, timeout);
    }
    Vultr client() { return client(fake.base()); }

    // Lets every retry pause pass at once, noting its length.
    void passPauses()
    {
        QObject::connect(&clock, &ManualClock::sleeperAdded, &clock, [this] {
            QTimer::singleShot(0, &clock, [this] {
                if (const auto wait = clock.nextWake()) {
                    pauses.append(*wait);
                    clock.advance(*wait);
                }
            });
        });
    }

    // Only a VultrError is caught. Cancelled and any other exception leave this helper and fail
    // the test, or satisfy EXPECT_THROW, on their own.
    template <typename Make> VultrError errorOf(Make make)
    {
        try {
            runTask(make, 20s);
        } catch (const VultrError& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail with a VultrError";
        // A placeholder returned only so the helper has a value after the recorded failure.
        return VultrError::other(QStringLiteral("none"));
    }

    FakeVultr fake;
    ManualClock clock;
    // Shared, so the test keeps a handle on the sent list while each client holds the same
    // transport.
    std::shared_ptr<CountingTransport> transport
        = std::make_shared<CountingTransport>(std::make_shared<URLSessionTransport>());
    QList<std::chrono::milliseconds> pauses;
};

// --- error replies ---

struct ErrorRow
{
    const char* name;
    int status;
    // Raw bytes, so that empty, non-JSON and oddly shaped bodies can be served as they stand.
    QByteArray body;
    Kind kind;
    // The full text the error is expected to carry.
    QString message;
};

void PrintTo(const ErrorRow& row, std::ostream* out)
{
    *out << row.name;
}

class ErrorReplyTest : public VultrClientTest, public ::testing::WithParamInterface<ErrorRow>
{
};

// Classified, keeping its status, and never sent again.
TEST_P(ErrorReplyTest, ClassifiedNeverResent)
{
    const ErrorRow& row = GetParam();
    // A default reply answers every request with the same error, so a retry would be seen in the
    // request count.
    fake.setDefault("GET", QStringLiteral("account"), Reply::raw(row.status, row.body, "application/json"));
    passPauses();
    auto api = client();
    const VultrError error = errorOf([&] { return api.checkKey(CancelToken()); });
    EXPECT_EQ(error.kind(), row.kind);
    EXPECT_EQ(error.message(), row.message);
    EXPECT_EQ(error.status(), row.status);
    // One request and no pauses together show that a classified error reply is never retried.
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(pauses.isEmpty());
}

// The texts shared by the rows that expect each classified kind.
const QString invalidKeyText = QStringLiteral("That key isn't valid. Copy it again from Vultr.");
const QString networkText
    = QStringLiteral("Vultr refused this network. In API settings, turn on Any IPv4 and Any IPv6.");
const QString billingText = QStringLiteral("Add a payment method in Vultr, then try again.");
const QString fullText = QStringLiteral("That location is full right now.");
const QString notFoundText = QStringLiteral("Vultr couldn't find that server.");

// Rows fix the order of classification: IP-address wording is matched in any case and means a
// refused network, 404 means not found even with billing words in the body, and billing words win
// over availability words. A string error member is shown verbatim after "Vultr said:", an error
// member that is not a string falls back to the HTTP status, and 503 and 429 are not retried.
INSTANTIATE_TEST_SUITE_P(Vultr, ErrorReplyTest,
    ::testing::Values(ErrorRow { "UnauthorizedIpAddress", 401, R"({"error":"Unauthorized IP address: 203.0.113.9"})",
                          Kind::networkNotAllowed, networkText },
        ErrorRow { "ForbiddenIpAddressInCapitals", 403, R"({"error":"This IP ADDRESS may not use the API"})",
            Kind::networkNotAllowed, networkText },
        ErrorRow { "UnauthorizedEmptyBody", 401, "", Kind::invalidKey, invalidKeyText },
        ErrorRow { "ForbiddenOtherText", 403, R"({"error":"Invalid API token."})", Kind::invalidKey, invalidKeyText },
        ErrorRow { "NotFoundBeforeBillingWords", 404, R"({"error":"billing record not found"})", Kind::notFound,
            notFoundText },
        ErrorRow { "InsufficientBalance", 400, R"({"error":"Insufficient balance to deploy"})", Kind::needsBilling,
            billingText },
        ErrorRow { "BillingTestedBeforeAvailability", 400, R"({"error":"Payment required: plan not available"})",
            Kind::needsBilling, billingText },
        ErrorRow { "AddFunds", 402, R"({"error":"Please add Funds"})", Kind::needsBilling, billingText },
        ErrorRow { "VerifyAccount", 400, R"({"error":"Account must be verified"})", Kind::needsBilling, billingText },
        ErrorRow { "NotAvailableInCapitals", 400, R"({"error":"Plan is NOT AVAILABLE in this location"})",
            Kind::regionFull, fullText },
        ErrorRow { "SoldOut", 400, R"({"error":"This location is sold out"})", Kind::regionFull, fullText },
        ErrorRow { "OutOfStock", 400, R"({"error":"Out of stock for vc2-1c-1gb"})", Kind::regionFull, fullText },
        ErrorRow { "ServerErrorEmptyBody", 500, "", Kind::other, QStringLiteral("Vultr said: HTTP 500") },
        ErrorRow {
            "ServerErrorNotJson", 500, "<html>oops</html>", Kind::other, QStringLiteral("Vultr said: HTTP 500") },
        ErrorRow { "ProviderWordsKeepTheirCapitals", 422, R"({"error":"Label Is Too Long"})", Kind::other,
            QStringLiteral("Vultr said: Label Is Too Long") },
        ErrorRow { "ErrorMemberIsAnObject", 400, R"({"error":{"message":"no"}})", Kind::other,
            QStringLiteral("Vultr said: HTTP 400") },
        ErrorRow { "ErrorMemberIsANumber", 400, R"({"error":5})", Kind::other, QStringLiteral("Vultr said: HTTP 400") },
        ErrorRow { "BodyIsAnArray", 400, R"(["error"])", Kind::other, QStringLiteral("Vultr said: HTTP 400") },
        ErrorRow { "UnavailableIsNotRetried", 503, "", Kind::other, QStringLiteral("Vultr said: HTTP 503") },
        ErrorRow { "RateLimitIsNotRetried", 429, R"({"error":"Rate limit reached"})", Kind::other,
            QStringLiteral("Vultr said: Rate limit reached") }),
    [](const auto& info) { return std::string(info.param.name); });

struct RedirectRow
{
    const char* name;
    int status;
};

void PrintTo(const RedirectRow& row, std::ostream* out)
{
    *out << row.name;
}

class RedirectedPostTest : public VultrClientTest, public ::testing::WithParamInterface<RedirectRow>
{
};

TEST_P(RedirectedPostTest, IsTheProvidersReplyAndIsNeverSentAgain)
{
    // A redirect that keeps the method would need the body a second time; the reply is still
    // the provider's answer, not a network that cannot reach it.
    const int status = GetParam().status;
    // The redirect points at v3 on the same fake server.
    fake.setDefault(
        "POST", QStringLiteral("instances"), Reply::redirect(status, fake.base().resolved(QUrl(QStringLiteral("v3")))));
    passPauses();
    auto api = client();
    // The inner lambda captures nothing and takes api as a parameter. Coroutine parameters are
    // copied into the frame, whereas a temporary lambda's captures would not outlive its first
    // suspension. It also discards createInstance's result, so that errorOf gets a Task<>.
    const VultrError error = errorOf([&]() -> QCoro::Task<> {
        return [](Vultr api) -> QCoro::Task<> {
            co_await api.createInstance(
                NewInstance { QStringLiteral("nrt"), QStringLiteral("vc2-1c-1gb"), 2284, QStringLiteral("label"),
                    QStringLiteral("key-1"), QStringLiteral("#!/bin/sh"), QString() },
                CancelToken());
        }(api);
    });
    EXPECT_EQ(error.kind(), Kind::other);
    EXPECT_EQ(error.message(), QStringLiteral("Vultr said: HTTP %1").arg(status));
    EXPECT_EQ(error.status(), status);
    // One request at the fake and one send through the transport show that neither the transport
    // nor the client resent the POST.
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(transport->sent.size(), 1);
    EXPECT_TRUE(pauses.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Vultr, RedirectedPostTest,
    ::testing::Values(RedirectRow { "TemporaryRedirect", 307 }, RedirectRow { "PermanentRedirect", 308 },
        RedirectRow { "Found", 302 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VultrClientTest, ARefusalThatAsksForCredentialsKeepsItsText)
{
    // An HTTP stack may answer a challenge on its own and drop the body it came with; the
    // provider's words decide between a wrong key and a refused network.
    Reply refusal = Reply::error(401, QStringLiteral("Unauthorized IP address: 203.0.113.9"));
    // The challenge header is added to the refusal, so the error must still be classified from the
    // body's words.
    refusal.headers.append({ QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer realm=\"api\"") });
    fake.setDefault("GET", QStringLiteral("account"), refusal);
    auto api = client();
    const VultrError error = errorOf([&] { return api.checkKey(CancelToken()); });
    // The body names an unauthorised IP address, so the error is a refused network, not an invalid
    // key.
    EXPECT_EQ(error, VultrError::networkNotAllowed());
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(fake.requests().size(), 1);
}

// --- the request itself ---

TEST_F(VultrClientTest, SendsTheKeyAsBearerAndNoBodyOnAGet)
{
    auto api = client();
    runTask([&] { return api.checkKey(CancelToken()); });
    ASSERT_EQ(fake.requests().size(), 1);
    const auto& request = fake.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, QStringLiteral("/v2/account"));
    EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeVultr::apiKey.toUtf8());
    // A GET carries neither a body nor a Content-Type header.
    EXPECT_TRUE(request.header("Content-Type").isEmpty());
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(VultrClientTest, ABaseWithoutItsFinalSlashStillResolvesBeneathTheRoot)
{
    // A base path of /v2 without its final slash. Plain URL resolution would replace that last
    // segment and request /account, so the client must treat the base as a directory to reach
    // /v2/account.
    QUrl base = fake.base();
    base.setPath(QStringLiteral("/v2"));
    auto api = client(base);
    runTask([&] { return api.checkKey(CancelToken()); });
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().path, QStringLiteral("/v2/account"));
}

TEST_F(VultrClientTest, AWrongKeyIsInvalid)
{
    // Built with a key other than the fake's own, so the fake refuses it.
    Vultr api(QStringLiteral("wrong"), fake.base(), transport, clock, 1000ms, 5s);
    EXPECT_EQ(errorOf([&] { return api.checkKey(CancelToken()); }), VultrError::invalidKey());
}

// --- retries ---

struct RetryRow
{
    const char* name;
    QByteArray method;
    // How the request fails: closedPort aims the client at a port with no listener, and the other
    // three choose a scripted reply from the fake.
    enum Failure { closedPort, silent, closedMidReply, closedAtOnce } failure;
    // Sends expected through the transport, first try included.
    int sends;
    // The retry pauses expected, in order.
    QList<std::chrono::milliseconds> pauses;
};

void PrintTo(const RetryRow& row, std::ostream* out)
{
    *out << row.name;
}

class RetryTest : public VultrClientTest, public ::testing::WithParamInterface<RetryRow>
{
};

TEST_P(RetryTest, FailuresWithoutAReplyEndUnreachable)
{
    const RetryRow& row = GetParam();
    // Each method goes to a route that the matching client call uses.
    const QString route = row.method == "GET" ? QStringLiteral("account")
        : row.method == "POST"                ? QStringLiteral("instances")
                                              : QStringLiteral("instances/inst-9");
    if (row.failure == RetryRow::silent) {
        fake.setDefault(row.method, route, Reply::silent());
    } else if (row.failure == RetryRow::closedMidReply) {
        fake.setDefault(row.method, route, Reply::closeMidReply());
    } else if (row.failure == RetryRow::closedAtOnce) {
        fake.setDefault(row.method, route, Reply::closeAtOnce());
    }
    passPauses();
    // A 300 ms idle time-out lets the silent replies time out quickly.
    auto api = client(row.failure == RetryRow::closedPort ? FakeVultr::closedPortBase() : fake.base(), 300ms);
    const VultrError error = errorOf([&]() -> QCoro::Task<> {
        if (row.method == "GET") {
            return api.checkKey(CancelToken());
        }
        if (row.method == "POST") {
            return [](Vultr api) -> QCoro::Task<> {
                co_await api.createInstance(
                    NewInstance { QStringLiteral("nrt"), QStringLiteral("vc2-1c-1gb"), 2284, QStringLiteral("label"),
                        QStringLiteral("key-1"), QStringLiteral("#!/bin/sh"), QString() },
                    CancelToken());
            }(api);
        }
        return api.deleteInstance(QStringLiteral("inst-9"), CancelToken());
    });
    EXPECT_EQ(error, VultrError::unreachable());
    EXPECT_EQ(error.status(), 0);
    // The transport's count covers sends to a closed port, which the fake never sees. The fake's
    // own count is checked only where a server is listening.
    EXPECT_EQ(transport->sent.size(), row.sends);
    if (row.failure != RetryRow::closedPort) {
        // Nothing underneath sends a request again on its own.
        EXPECT_EQ(fake.requests().size(), row.sends);
    }
    EXPECT_EQ(pauses, row.pauses);
    // Every resend repeats the method and a byte-identical body.
    for (const auto& sent : transport->sent) {
        EXPECT_EQ(sent.method, row.method);
        EXPECT_EQ(sent.body, transport->sent.first().body);
    }
}

// Every GET and DELETE failure, and a POST refused at connect, is sent 3 times with pauses of 1000
// ms and 2000 ms. A POST that reached the server, whether it then went silent or was closed
// mid-reply or at once, is sent once with no pause.
INSTANTIATE_TEST_SUITE_P(Vultr, RetryTest,
    ::testing::Values(RetryRow { "GetToAClosedPort", "GET", RetryRow::closedPort, 3, { 1000ms, 2000ms } },
        RetryRow { "GetTimingOut", "GET", RetryRow::silent, 3, { 1000ms, 2000ms } },
        RetryRow { "GetClosedMidReply", "GET", RetryRow::closedMidReply, 3, { 1000ms, 2000ms } },
        RetryRow { "DeleteTimingOut", "DELETE", RetryRow::silent, 3, { 1000ms, 2000ms } },
        RetryRow { "PostToAClosedPort", "POST", RetryRow::closedPort, 3, { 1000ms, 2000ms } },
        RetryRow { "PostTimingOut", "POST", RetryRow::silent, 1, {} },
        RetryRow { "PostClosedMidReply", "POST", RetryRow::closedMidReply, 1, {} },
        RetryRow { "PostClosedBeforeAnyReply", "POST", RetryRow::closedAtOnce, 1, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VultrClientTest, AGetThatFailsTwiceSucceedsOnTheThirdSend)
{
    // The two scripted failures are used up by the first two sends, so the third send gets an
    // answer that checkKey accepts.
    fake.enqueue("GET", QStringLiteral("account"), Reply::closeMidReply());
    fake.enqueue("GET", QStringLiteral("account"), Reply::silent());
    passPauses();
    auto api = client(fake.base(), 300ms);
    EXPECT_NO_THROW(runTask([&] { return api.checkKey(CancelToken()); }));
    EXPECT_EQ(fake.requests().size(), 3);
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds> { 1000ms, 2000ms }));
}

struct FailureRow
{
    const char* name;
    QByteArray method;
    // Repeated for every send, so each retry meets the same failure.
    ScriptedTransport::Outcome failure;
    int sends;
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class FailureKindTest : public VultrClientTest, public ::testing::WithParamInterface<FailureRow>
{
};

// A POST is sent again only when it never reached the provider.
TEST_P(FailureKindTest, PostRetriedOnlyIfItNeverArrived)
{
    const FailureRow& row = GetParam();
    auto scripted = std::make_shared<ScriptedTransport>();
    // Three outcomes cover the most sends that any row expects.
    scripted->outcomes = { row.failure, row.failure, row.failure };
    passPauses();
    // ScriptedTransport replaces the counting transport, so no request reaches the fake.
    Vultr api(FakeVultr::apiKey, fake.base(), scripted, clock, 1000ms, 150ms);
    const VultrError error = errorOf([&]() -> QCoro::Task<> {
        if (row.method == "GET") {
            return api.checkKey(CancelToken());
        }
        return [](Vultr api) -> QCoro::Task<> { co_await api.createInstance(NewInstance {}, CancelToken()); }(api);
    });
    // Each row ends unreachable, including the GET whose every send hit an error that was not a
    // network one.
    EXPECT_EQ(error, VultrError::unreachable());
    EXPECT_EQ(scripted->sent.size(), row.sends);
    // Only a row that retried has a first pause to check.
    if (row.sends > 1) {
        EXPECT_EQ(pauses.first(), 1000ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Vultr, FailureKindTest,
    ::testing::Values(FailureRow { "PostCannotConnect", "POST", HTTPTransport::Failure::cannotConnectToHost, 3 },
        FailureRow { "PostCannotFindHost", "POST", HTTPTransport::Failure::cannotFindHost, 3 },
        FailureRow { "PostDnsLookupFailed", "POST", HTTPTransport::Failure::dnsLookupFailed, 3 },
        FailureRow { "PostNotConnected", "POST", HTTPTransport::Failure::notConnectedToInternet, 3 },
        FailureRow { "PostTimedOut", "POST", HTTPTransport::Failure::timedOut, 1 },
        FailureRow { "PostOtherFailure", "POST", HTTPTransport::Failure::other, 1 },
        FailureRow { "PostNonNetworkError", "POST", std::string("boom"), 1 },
        FailureRow { "GetNonNetworkError", "GET", std::string("boom"), 3 }),
    [](const auto& info) { return std::string(info.param.name); });

// --- cancellation ---

TEST_F(VultrClientTest, CancellingMidRequestAbortsItAndThrowsCancelled)
{
    fake.setDefault("GET", QStringLiteral("account"), Reply::silent());
    CancelToken token;
    // The cancel fires when the fake receives the request, so it lands while the request is on the
    // wire.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [token] { token.cancel(); });
    QSignalSpy closed(&fake, &FakeVultr::heldConnectionClosed);
    Vultr api(FakeVultr::apiKey, fake.base(), transport, clock, 1000ms, 10s);
    EXPECT_THROW(runTask([&] { return api.checkKey(token); }, 5s), Cancelled);
    EXPECT_TRUE(closed.count() > 0 || closed.wait(2000));
    // One send and no sleeper left on the clock show that cancellation ended the call without
    // starting a retry pause.
    EXPECT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST_F(VultrClientTest, CancellingDuringThePauseEndsWithoutAnotherSend)
{
    CancelToken token;
    int naps = 0;
    // The first pause is let pass, which leads to a second send. The token is cancelled during the
    // second pause, so the call ends while it is asleep.
    QObject::connect(&clock, &ManualClock::sleeperAdded, &clock, [&] {
        QTimer::singleShot(0, &clock, [&] {
            if (++naps == 1) {
                clock.advance(*clock.nextWake());
            } else {
                token.cancel();
            }
        });
    });
    auto api = client(FakeVultr::closedPortBase());
    EXPECT_THROW(runTask([&] { return api.checkKey(token); }), Cancelled);
    // Two sends and two pauses: the cancel during the second pause stops the third send.
    EXPECT_EQ(transport->sent.size(), 2);
    EXPECT_EQ(naps, 2);
}

TEST_F(VultrClientTest, AClientLetGoMidCallStillFinishesItsCall)
{
    // The builder drops its client as soon as it has started a call; the call carries on with
    // what it needs, through a failure, the pause and the second send.
    fake.enqueue("GET", QStringLiteral("account"), Reply::closeMidReply());
    passPauses();
    // The requests go through the fixture's counting transport and manual clock, so passPauses
    // still records the retry pause.
    auto api = std::make_unique<Vultr>(FakeVultr::apiKey, fake.base(), transport, clock, 1000ms, 5s);
    // Resetting on each received request drops the client as soon as its first request arrives.
    // The second reset acts on an empty pointer.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [&api] { api.reset(); });
    EXPECT_NO_THROW(runTask([&] { return api->checkKey(CancelToken()); }, 10s));
    EXPECT_EQ(api, nullptr);
    // The first request is closed mid-reply, the second succeeds, and the retry still carries the
    // key even though the client was already gone.
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().last().header("Authorization"), "Bearer " + FakeVultr::apiKey.toUtf8());
    EXPECT_EQ(pauses, QList<std::chrono::milliseconds> { 1000ms });
}

TEST_F(VultrClientTest, AnAlreadyCancelledCallSendsNothing)
{
    CancelToken token;
    token.cancel();
    auto api = client();
    EXPECT_THROW(runTask([&] { return api.checkKey(token); }), Cancelled);
    // A call with a token that is already cancelled throws Cancelled before anything reaches the
    // transport.
    EXPECT_TRUE(transport->sent.isEmpty());
}

// --- decoding ---

TEST_F(VultrClientTest, ARecordExpectedButAnEmptyBodyIsAnUnexpectedReply)
{
    // A 200 reply with an empty body where an instance record is expected.
    fake.setDefault("GET", QStringLiteral("instances/inst-1"), Reply::raw(200, QByteArray()));
    auto api = client();
    const VultrError error = errorOf([&] { return api.instance(QStringLiteral("inst-1"), CancelToken()); });
    EXPECT_EQ(error, VultrError::other(QStringLiteral("an unexpected reply")));
    EXPECT_EQ(error.message(), QStringLiteral("Vultr said: an unexpected reply"));
    // Status 0 and a single request show that a reply which cannot be decoded is not retried.
    EXPECT_EQ(error.status(), 0);
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(VultrClientTest, ADeleteAnsweredWithNoContentSucceeds)
{
    // The fake holds an instance with this id, so the delete has something to remove.
    fake.instances.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-1") } });
    auto api = client();
    EXPECT_NO_THROW(runTask([&] { return api.deleteInstance(QStringLiteral("inst-1"), CancelToken()); }));
    EXPECT_TRUE(fake.instances.isEmpty());
}

// --- paging ---

TEST_F(VultrClientTest, AListSpreadOverPagesComesBackWholeAndInOrder)
{
    // Five plans served two to a page come back as pages of 2, 2 and 1, so three requests.
    for (int i = 1; i <= 5; ++i) {
        fake.plans.append(
            FakeVultr::plan(QStringLiteral("plan-%1").arg(i), 1024 * i, 5.0 * i, { QStringLiteral("nrt") }));
    }
    fake.setPageSize(2);
    auto api = client();
    const QList<VultrPlan> plans = runTask([&] { return api.plans(CancelToken()); });
    ASSERT_EQ(plans.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plans[i].id, QStringLiteral("plan-%1").arg(i + 1));
    }
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 3);
    // The client asks for 500 per page, but the fake's page size of 2 decides how many come back.
    EXPECT_EQ(requests[0].rawQuery, QStringLiteral("type=vc2&per_page=500"));
    // The cursor holds "=", "+" and "/", which must arrive intact.
    EXPECT_TRUE(requests[1].rawQuery.startsWith(QStringLiteral("type=vc2&per_page=500&cursor=")));
    EXPECT_TRUE(requests[1].rawQuery.contains(QStringLiteral("%3D")));
    EXPECT_TRUE(requests[1].rawQuery.contains(QStringLiteral("%2B")));
    EXPECT_TRUE(requests[1].rawQuery.contains(QStringLiteral("%2F")));
    // Decoded, the cursor arrives exactly as the fake issued it.
    EXPECT_EQ(requests[1].queryValue(QStringLiteral("cursor")), QStringLiteral("next=2+/"));
    EXPECT_EQ(requests[2].queryValue(QStringLiteral("cursor")), QStringLiteral("next=4+/"));
}

TEST_F(VultrClientTest, APathWithoutAQueryGetsOneForThePageSize)
{
    fake.osImages.append(QJsonObject {
        { QStringLiteral("id"), 2284 }, { QStringLiteral("name"), QStringLiteral("Ubuntu 24.04 LTS x64") } });
    auto api = client();
    runTask([&] { return api.ubuntuOSID(CancelToken()); });
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().route, QStringLiteral("os"));
    // The route has no query of its own, so the page size becomes the whole query.
    EXPECT_EQ(fake.requests().first().rawQuery, QStringLiteral("per_page=500"));
}

TEST_F(VultrClientTest, AnEmptyNextCursorOrNoMetaEndsTheListing)
{
    // The first listing sees a next cursor that is empty, and the second sees no meta at all.
    // Either must end its listing after one request, which makes two requests in total.
    fake.enqueue("GET", QStringLiteral("ssh-keys"),
        Reply::json({ { QStringLiteral("ssh_keys"), QJsonArray {} },
            { QStringLiteral("meta"),
                QJsonObject {
                    { QStringLiteral("links"), QJsonObject { { QStringLiteral("next"), QString() } } } } } }));
    fake.enqueue("GET", QStringLiteral("ssh-keys"), Reply::json({ { QStringLiteral("ssh_keys"), QJsonArray {} } }));
    auto api = client();
    runTask([&] {
        return api.ensureSSHKey(QStringLiteral("Skerrow"), QStringLiteral("ssh-ed25519 AAAA Skerrow"), CancelToken());
    });
    runTask([&] {
        return api.ensureSSHKey(QStringLiteral("Skerrow"), QStringLiteral("ssh-ed25519 AAAA Skerrow"), CancelToken());
    });
    EXPECT_EQ(fake.requests("GET", QStringLiteral("ssh-keys")).size(), 2);
}

TEST_F(VultrClientTest, AFailureOnALaterPageFailsTheWholeListing)
{
    // The first page names a next cursor, c2, and the second request is answered with a 500.
    fake.enqueue("GET", QStringLiteral("plans"),
        Reply::json({ { QStringLiteral("plans"), QJsonArray { FakeVultr::plan(QStringLiteral("a"), 1024, 5, {}) } },
            { QStringLiteral("meta"),
                QJsonObject { { QStringLiteral("links"),
                    QJsonObject { { QStringLiteral("next"), QStringLiteral("c2") } } } } } }));
    fake.enqueue("GET", QStringLiteral("plans"), Reply::error(500, QString()));
    auto api = client();
    const VultrError error = errorOf([&] { return api.plans(CancelToken()); });
    // The plans from the first page are lost: the listing throws the 500 without retrying, after
    // two requests.
    EXPECT_EQ(error.message(), QStringLiteral("Vultr said: HTTP 500"));
    EXPECT_EQ(fake.requests().size(), 2);
}

TEST_F(VultrClientTest, AMetaOfTheWrongTypeMakesThePageUnreadable)
{
    // meta is a string where an object is expected.
    fake.enqueue("GET", QStringLiteral("plans"),
        Reply::json(
            { { QStringLiteral("plans"), QJsonArray {} }, { QStringLiteral("meta"), QStringLiteral("none") } }));
    auto api = client();
    EXPECT_EQ(errorOf([&] { return api.plans(CancelToken()); }), VultrError::unexpectedReply());
}

namespace {

// A one-plan page whose meta names the given next cursor. An empty next ends the listing.
Reply pageOfPlans(const QString& id, const QString& next)
{
    return Reply::json({ { QStringLiteral("plans"), QJsonArray { FakeVultr::plan(id, 1024, 5, {}) } },
        { QStringLiteral("meta"),
            QJsonObject { { QStringLiteral("links"), QJsonObject { { QStringLiteral("next"), next } } } } } });
}

} // namespace

struct CursorRow
{
    const char* name;
    // The cursors the pages name, in order; the last one is then named for ever.
    QStringList cursors;
    // Requests until the listing gives up.
    int requests;
};

void PrintTo(const CursorRow& row, std::ostream* out)
{
    *out << row.name;
}

class RepeatedCursorTest : public VultrClientTest, public ::testing::WithParamInterface<CursorRow>
{
};

TEST_P(RepeatedCursorTest, EndsTheListingAsAProviderFaultInsteadOfPagingForEver)
{
    const CursorRow& row = GetParam();
    // Every cursor but the last is served on one page each. The last becomes the default reply, so
    // the fake repeats it for as long as it is asked.
    for (qsizetype i = 0; i + 1 < row.cursors.size(); ++i) {
        fake.enqueue("GET", QStringLiteral("plans"), pageOfPlans(QStringLiteral("p%1").arg(i), row.cursors[i]));
    }
    fake.setDefault("GET", QStringLiteral("plans"), pageOfPlans(QStringLiteral("again"), row.cursors.last()));
    auto api = client();
    const VultrError error = errorOf([&] { return api.plans(CancelToken()); });
    // The listing must stop at the first cursor it has already seen and report an unexpected
    // reply.
    EXPECT_EQ(error, VultrError::unexpectedReply());
    EXPECT_EQ(error.message(), QStringLiteral("Vultr said: an unexpected reply"));
    EXPECT_EQ(fake.requests().size(), row.requests);
}

// Traces, given by requests returning cursors: TheSameCursorEveryTime gets c1 and then c1 again,
// stopping at 2 requests. ACycleOfTwo gets c1, c2, then c1, stopping at 3. BackToAnEarlierPage
// gets c1, c2, c3, then c2, stopping at 4.
INSTANTIATE_TEST_SUITE_P(Vultr, RepeatedCursorTest,
    ::testing::Values(CursorRow { "TheSameCursorEveryTime", { QStringLiteral("c1") }, 2 },
        CursorRow { "ACycleOfTwo", { QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c1") }, 3 },
        CursorRow { "BackToAnEarlierPage",
            { QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c2") }, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VultrClientTest, DistinctCursorsArePagedToTheEnd)
{
    fake.enqueue("GET", QStringLiteral("plans"), pageOfPlans(QStringLiteral("a"), QStringLiteral("c1")));
    fake.enqueue("GET", QStringLiteral("plans"), pageOfPlans(QStringLiteral("b"), QStringLiteral("c2")));
    // The empty cursor on the third page ends the listing after three requests.
    fake.enqueue("GET", QStringLiteral("plans"), pageOfPlans(QStringLiteral("c"), QString()));
    auto api = client();
    const auto plans = runTask([&] { return api.plans(CancelToken()); });
    // Three pages of one plan each come back whole.
    EXPECT_EQ(plans.size(), 3);
}
