/*
 * Checks URLSessionTransport, the HTTPTransport used for provider calls, against a FakeVultr
 * server on loopback. The TransportTest fixture builds GET requests relative to the fake's base
 * URL with a per-request timeout and sends them through runTask. Its failureOf turns a thrown
 * Failure into that failure's kind, and records a test failure when the send succeeds. Each test
 * scripts the fake's reply for a method and route, then inspects the response, the requests the
 * fake recorded and its heldConnectionClosed signal. Together the tests require error statuses and
 * redirects to come back as replies, and time-outs, cancellation and a dropped session to end the
 * request and close its connection.
 */
#include "fakes/FakeVultr.h"
#include "platform/Cancelled.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Failure = HTTPTransport::Failure;

class TransportTest : public ::testing::Test
{
protected:
    // The route resolves against the fake's base URL, so a relative name such as account lands
    // beneath that base. The timeout is 5 s unless a test asks for another.
    HTTPTransport::Request get(const QString& route, std::chrono::milliseconds timeout = 5s) const
    {
        HTTPTransport::Request request;
        request.url = fake.base().resolved(QUrl(route));
        request.timeout = timeout;
        return request;
    }

    HTTPTransport::Response send(const HTTPTransport::Request& request, CancelToken token = CancelToken())
    {
        return runTask([&] { return transport.send(request, token); }, 10s);
    }

    // Only a thrown Failure is turned into a kind. Any other exception leaves this helper and
    // fails the test on its own.
    Failure::Kind failureOf(const HTTPTransport::Request& request)
    {
        try {
            send(request);
        } catch (const Failure& failure) {
            return failure.kind();
        }
        ADD_FAILURE() << "the request did not fail";
        // Returned only so the helper has a value; the failure recorded just above already fails
        // the test.
        return Failure::other;
    }

    FakeVultr fake;
    // Declared after fake, so the transport is destroyed before the fake server.
    URLSessionTransport transport;
};

TEST_F(TransportTest, AnErrorStatusIsAReplyWithItsBodyAndHeaders)
{
    fake.enqueue("GET", "account", FakeVultr::Reply::error(503, QStringLiteral("Try later")));
    const auto response = send(get(QStringLiteral("account")));
    // A 503 is not thrown as a Failure. The status, the JSON body and the content-type header all
    // come back in the response.
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(QJsonDocument::fromJson(response.body).object().value(QLatin1String("error")).toString(),
        QStringLiteral("Try later"));
    EXPECT_EQ(response.header("content-type"), "application/json");
}

TEST_F(TransportTest, SendsMethodHeadersAndBodyAsGiven)
{
    HTTPTransport::Request request = get(QStringLiteral("ssh-keys"));
    request.method = "POST";
    request.headers
        = { { "Authorization", "Bearer " + FakeVultr::apiKey.toUtf8() }, { "Content-Type", "application/json" } };
    request.body = R"({"name":"n","ssh_key":"ssh-ed25519 AAAA"})";
    const auto response = send(request);
    EXPECT_EQ(response.status, 201);
    // Exactly one request reached the fake, and its method, bearer header and body must match what
    // was sent, byte for byte.
    ASSERT_EQ(fake.requests().size(), 1);
    const auto& seen = fake.requests().first();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Authorization"), "Bearer " + FakeVultr::apiKey.toUtf8());
    EXPECT_EQ(seen.body, request.body);
}

TEST_F(TransportTest, AClosedPortCannotConnect)
{
    HTTPTransport::Request request;
    // Built by hand instead of with get(), because it must point at a port where nothing listens,
    // not at the fake.
    request.url = FakeVultr::closedPortBase().resolved(QUrl(QStringLiteral("account")));
    EXPECT_EQ(failureOf(request), Failure::cannotConnectToHost);
}

TEST_F(TransportTest, ASilentServerTimesOutAndThatIsNoCancellation)
{
    fake.enqueue("GET", "account", FakeVultr::Reply::silent());
    QSignalSpy closed(&fake, &FakeVultr::heldConnectionClosed);
    // A 100 ms timeout against a reply that never comes. The kind must be timedOut rather than
    // Cancelled, and the held connection must be closed, either already or within 2 s.
    EXPECT_EQ(failureOf(get(QStringLiteral("account"), 100ms)), Failure::timedOut);
    // The abandoned request does not linger on the wire.
    EXPECT_TRUE(closed.count() > 0 || closed.wait(2000));
}

TEST_F(TransportTest, ASlowReplyWithinTheTimeOutArrives)
{
    // The reply is delayed 150 ms, well inside the 2 s timeout. A status of 418 proves that the
    // delayed reply arrived.
    fake.enqueue("GET", "account", FakeVultr::Reply::error(418, QStringLiteral("slow")).after(150ms));
    EXPECT_EQ(send(get(QStringLiteral("account"), 2s)).status, 418);
}

TEST_F(TransportTest, AConnectionClosedMidReplyIsAFailureNotAReply)
{
    fake.enqueue("GET", "plans", FakeVultr::Reply::closeMidReply());
    const auto kind = failureOf(get(QStringLiteral("plans")));
    // neverReachedServer is false because the server did receive the request. The client tests use
    // that flag to decide whether a POST may be sent again.
    EXPECT_FALSE(Failure(kind).neverReachedServer());
    EXPECT_NE(kind, Failure::timedOut);
}

TEST_F(TransportTest, CancellingAbortsTheRequestAndThrowsCancelled)
{
    fake.enqueue("GET", "account", FakeVultr::Reply::silent());
    CancelToken token;
    // The cancel fires when the fake receives the request, so cancellation lands while the request
    // is on the wire, not before it is sent.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [token] { token.cancel(); });
    QSignalSpy closed(&fake, &FakeVultr::heldConnectionClosed);
    EXPECT_THROW(send(get(QStringLiteral("account"), 10s), token), Cancelled);
    EXPECT_TRUE(closed.count() > 0 || closed.wait(2000));
}

TEST_F(TransportTest, ASessionLetGoMidRequestEndsTheRequestInsteadOfLeavingItWaiting)
{
    fake.enqueue("GET", "account", FakeVultr::Reply::silent());
    auto session = std::make_unique<URLSessionTransport>();
    // The transport is destroyed from the requestReceived handler while its send is suspended. The
    // send is expected to throw Cancelled within 5 s instead of waiting out its 10 s timeout, and
    // the connection must be closed.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [&session] { session.reset(); });
    QSignalSpy closed(&fake, &FakeVultr::heldConnectionClosed);
    EXPECT_THROW(
        runTask([&] { return session->send(get(QStringLiteral("account"), 10s), CancelToken()); }, 5s), Cancelled);
    EXPECT_EQ(session, nullptr);
    EXPECT_TRUE(closed.count() > 0 || closed.wait(2000));
}

TEST_F(TransportTest, AnAlreadyCancelledTokenSendsNothing)
{
    CancelToken token;
    token.cancel();
    // A token cancelled before the send must throw Cancelled without the fake ever recording a
    // request.
    EXPECT_THROW(send(get(QStringLiteral("account")), token), Cancelled);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(TransportTest, TheWholeTransferIsLimitedWhenAsked)
{
    // The constructor's 100 ms limit on the whole transfer ends the request long before the
    // request's own 10 s timeout, and the failure is still reported as timedOut.
    URLSessionTransport limited(100ms);
    fake.enqueue("GET", "account", FakeVultr::Reply::silent());
    try {
        runTask([&] { return limited.send(get(QStringLiteral("account"), 10s), CancelToken()); }, 10s);
        ADD_FAILURE() << "the request did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::timedOut);
    }
}

struct RedirectRow
{
    const char* name;
    QByteArray method;
    // The redirect status that the fake answers with.
    int status;
    // Chooses whether the redirect target lies on the same fake server or on a second one.
    bool sameOrigin;
};

// Gives gtest the row's name to print in failure output.
void PrintTo(const RedirectRow& row, std::ostream* out)
{
    *out << row.name;
}

class RedirectTest : public TransportTest, public ::testing::WithParamInterface<RedirectRow>
{
};

// Handed back and never followed, so the key stays home.
TEST_P(RedirectTest, IsHandedBackNeverFollowed)
{
    const RedirectRow& row = GetParam();
    // A second server stands for another origin, so any request that followed the redirect would
    // show up in its log.
    FakeVultr elsewhere;
    const QUrl target = (row.sameOrigin ? fake : elsewhere).base().resolved(QUrl(QStringLiteral("account")));
    fake.enqueue(row.method, "old", FakeVultr::Reply::redirect(row.status, target));
    HTTPTransport::Request request = get(QStringLiteral("old"));
    request.method = row.method;
    request.headers = { { "Authorization", "Bearer " + FakeVultr::apiKey.toUtf8() } };
    if (row.method == "POST") {
        // A body that is sent once: a redirect that keeps the method would need it again.
        request.headers.append({ QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") });
        request.body = R"({"region":"nrt"})";
    }
    // The response must be the redirect itself with its Location header. The first server must
    // have seen one request and the other server none, so the Authorization header never left.
    const auto response = send(request);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Location"), target.toEncoded());
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Transport, RedirectTest,
    ::testing::Values(RedirectRow { "SameOrigin", "GET", 302, true }, RedirectRow { "OtherOrigin", "GET", 302, false },
        RedirectRow { "PostMovedPermanently", "POST", 301, false }, RedirectRow { "PostFound", "POST", 302, false },
        RedirectRow { "PostTemporaryRedirect", "POST", 307, false },
        RedirectRow { "PostPermanentRedirect", "POST", 308, true },
        RedirectRow { "DeleteTemporaryRedirect", "DELETE", 307, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, OnlyHttpAddressesAreFetched)
{
    HTTPTransport::Request request;
    request.url = QUrl(QStringLiteral("file:///etc/hostname"));
    // A file URL is refused, and the refusal is reported as Failure::other.
    EXPECT_EQ(failureOf(request), Failure::other);
}

TEST_F(TransportTest, AConnectionClosedBeforeAnyReplyIsNotSentAgainUnderneath)
{
    // Every POST to instances has its connection closed at once.
    fake.setDefault("POST", QStringLiteral("instances"), FakeVultr::Reply::closeAtOnce());
    HTTPTransport::Request request = get(QStringLiteral("instances"));
    request.method = "POST";
    request.headers = { { "Content-Type", "application/json" } };
    request.body = "{}";
    // Warm a kept-alive connection first, as a real session would have one.
    send(get(QStringLiteral("account")));
    const auto kind = failureOf(request);
    EXPECT_FALSE(Failure(kind).neverReachedServer());
    // The fake recording exactly one POST shows that nothing beneath the transport resent it on a
    // fresh connection. neverReachedServer being false tells the client not to resend it either.
    EXPECT_EQ(fake.requests("POST", QStringLiteral("instances")).size(), 1);
}
