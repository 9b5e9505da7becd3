// The control API client against the helper's tunneld.sh run for real in the foreground, with
// the stand-in sing-box serving the API under the secret the helper made.
#include "tunnel/HealthCheck.h"

#include "HelperFolderFixture.h"
#include "fakes/ManualClock.h"
#include "fakes/TunneldProcess.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The page HealthCheck is given for delay tests. The first test expects it back URL-encoded as the
// url parameter of the group delay request, so that expected request string must change with it.
const QUrl testPage(QStringLiteral("https://test.example/generate_204"));

class HealthCheckWithHelper : public HelperFolderFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HelperFolderFixture::SetUp());
        setDesired("smart\n");
        script(R"({})");
    }

    void script(const QByteArray& json) { ASSERT_TRUE(TestFiles::write(apiScript, json)); }

    // ASSERT_* can't be used in a function that returns a value, so these are EXPECTs. A helper
    // that never reaches "running smart " still comes back, with its output in the failure
    // message. The trailing space stops "smart" matching a longer mode word.
    std::unique_ptr<TunneldProcess> startHelper()
    {
        TunneldProcess::Options options;
        options.environment.insert(QStringLiteral("FAKE_SINGBOX_API"), apiScript);
        auto helper = std::make_unique<TunneldProcess>(helperDir, options);
        EXPECT_TRUE(helper->start());
        EXPECT_TRUE(helper->waitForStatus(QStringLiteral("running smart "))) << helper->output().toStdString();
        return helper;
    }

    HealthCheck check(const TunneldProcess& helper)
    {
        const QUrl api(QStringLiteral("http://") + helper.apiAddress());
        return HealthCheck(transport, clock, HelperPaths(helperDir, dir.filePath(QStringLiteral("state"))),
            { api, api.resolved(QUrl(QStringLiteral("/generate_204"))), testPage });
    }

    // TestFiles::read returns "<missing>" for a file that isn't there, which counts as no
    // requests. Otherwise each non-empty line is one request, recorded as its path followed by "
    // authorized" or " unauthorized".
    static QStringList requests(const TunneldProcess& helper)
    {
        const QByteArray text = TestFiles::read(helper.recordFile(QStringLiteral("requests")));
        return text == "<missing>" ? QStringList()
                                   : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString apiScript = dir.filePath(QStringLiteral("api.json"));
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    ManualClock clock;
};

} // namespace

TEST_F(HealthCheckWithHelper, ReadsTheRunningProxyWithTheHelpersSecret)
{
    script(R"({"downloadTotal": 2048, "uploadTotal": 1024, "connections": 2})");
    const auto helper = startHelper();
    const HealthCheck api = check(*helper);

    const auto stats = runTask([&] { return api.stats(); });
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->downloaded, 2048);
    EXPECT_EQ(stats->uploaded, 1024);
    EXPECT_EQ(stats->connections, 2);
    EXPECT_EQ(stats->delays,
        (QMap<QString, int> {
            { QStringLiteral("proxy"), 42 }, { QStringLiteral("reality"), 42 }, { QStringLiteral("hysteria2"), 57 } }));
    EXPECT_EQ(stats->active, QStringLiteral("reality"));

    // The re-test moves the group to the protocol that answers.
    script(R"({"testResults": {"reality": 0, "hysteria2": 20}})");
    runTask([&] { return api.retestProtocols(); });
    EXPECT_EQ(runTask([&] { return api.activeOutbound(); }), QStringLiteral("hysteria2"));

    const QStringList sent = requests(*helper);
    // No request may go out without the secret the helper wrote.
    EXPECT_EQ(sent.filter(QStringLiteral(" unauthorized")), QStringList());
    EXPECT_TRUE(sent.contains(
        QStringLiteral("/group/proxy/delay?url=https%3A%2F%2Ftest.example%2Fgenerate_204&timeout=8000 authorized")));
}

TEST_F(HealthCheckWithHelper, AStoppedTunnelIsNotAsked)
{
    const auto helper = startHelper();
    const HealthCheck api = check(*helper);
    ASSERT_TRUE(runTask([&] { return api.stats(); }));
    const int asked = static_cast<int>(requests(*helper).size());

    setDesired("off\n");
    ASSERT_TRUE(helper->waitForStatus(QStringLiteral("stopped")));
    EXPECT_EQ(runTask([&] { return api.stats(); }), std::nullopt);
    EXPECT_EQ(runTask([&] { return api.activeOutbound(); }), std::nullopt);
    runTask([&] { return api.retestProtocols(); });
    EXPECT_EQ(requests(*helper).size(), asked);
}

TEST_F(HealthCheckWithHelper, ARestartsNewSecretIsReadAtTheNextRequest)
{
    const auto helper = startHelper();
    const HealthCheck api = check(*helper);
    ASSERT_TRUE(runTask([&] { return api.stats(); }));
    // The restart makes the helper start sing-box a second time with a new secret. Waiting for the
    // second start and then for "running smart " means the next stats() must pick up that new
    // secret.
    requestRestart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper->singBoxStarts() == 2; }, 15000));
    ASSERT_TRUE(helper->waitForStatus(QStringLiteral("running smart ")));
    EXPECT_TRUE(runTask([&] { return api.stats(); }));
    EXPECT_EQ(requests(*helper).filter(QStringLiteral(" unauthorized")), QStringList());
}

TEST_F(HealthCheckWithHelper, AnErrorReplyIsNoAnswer)
{
    // The body is valid JSON. Only the 500 status must make stats() come back empty.
    script(R"({"replies": {"/connections": {"status": 500, "body": "{\"downloadTotal\": 0}"}}})");
    const auto helper = startHelper();
    const HealthCheck api = check(*helper);
    EXPECT_EQ(runTask([&] { return api.stats(); }), std::nullopt);
}
