// The key check with the real keyring store, against a real GNOME keyring on a private session
// bus (tests/fakes/with-keyring.sh) and the stand-in provider on loopback: a keyring that is
// locked, and whose unlock prompt cannot be shown (the refusal a dismissed prompt gives too),
// stops the check on a problem that says so.
#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "fakes/PrivateKeyring.h"
#include "platform/BuildInfo.h"
#include "provider/KeychainError.h"
#include "provider/KeychainSecret.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "support/RunTask.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Action = BuildProblem::Action;
using Kind = SetupScreen::Kind;

namespace {

const QString userKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

} // namespace

class BuilderWithKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = PrivateKeyring::unavailableReason(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        fake.setAcceptedKey(userKey);
        fake.plans = { FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5, { QStringLiteral("nrt") }) };
        fake.osImages = { QJsonObject {
            { QStringLiteral("id"), 2284 }, { QStringLiteral("name"), QStringLiteral("Ubuntu 24.04 LTS x64") } } };
        fake.availability = { { QStringLiteral("nrt"), { QStringLiteral("vc2-1c-1gb") } } };
        builder = std::make_unique<ServerBuilder>(
            BuildFiles(dir.path()), secret,
            [this](
                const QString& key) { return std::make_shared<Vultr>(key, fake.base(), transport, clock, 1000ms, 2s); },
            std::make_shared<FakeSSHRunner>(), BuildTiming(),
            [](Region, CancelToken) -> QCoro::Task<std::optional<double>> { co_return 50.0; },
            [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("#!/bin/bash\ntrue\n"),
            ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"), Region::all(BuildInfo::bundled()),
            FunnelStep::Sink(), clock);
        builder->setHost(&host);
    }

    // Waits until the screen is one the user acts on (not the key check in progress).
    bool settled()
    {
        return QTest::qWaitFor([&] { return builder->screen() && !builder->screen()->is(Kind::checkingKey); }, 20000);
    }

    FakeVultr fake;
    ManualClock clock;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    QTemporaryDir dir;
    std::shared_ptr<KeychainSecret> secret = std::make_shared<KeychainSecret>(QStringLiteral("app.skerrow.test.vultr"));
    FakeBuildHost host;
    std::unique_ptr<ServerBuilder> builder;
};

TEST_F(BuilderWithKeyringTest, AKeyTheLockedKeyringRefusesIsAProblemNotTheConfirmScreen)
{
    PrivateKeyring::lock();
    builder->begin();
    ASSERT_TRUE(settled());
    ASSERT_EQ(builder->screen(), SetupScreen::connect());
    builder->paste(userKey);
    ASSERT_TRUE(settled());

    ASSERT_EQ(builder->screen()->kind(), Kind::problem);
    const BuildProblem& problem = *builder->screen()->buildProblem();
    EXPECT_EQ(problem.message, KeychainError(0).text());
    EXPECT_EQ(problem.actions, (QList<Action> { Action::tryAgain, Action::cancel }));
    EXPECT_EQ(problem.retry, BuildProblem::Retry::restart);

    // "Try Again" asks the keyring again, and says so again while it still refuses.
    builder->perform(Action::tryAgain);
    ASSERT_TRUE(settled());
    EXPECT_EQ(builder->screen()->kind(), Kind::problem);
    builder->perform(Action::cancel);
    EXPECT_EQ(builder->screen(), std::nullopt);
}

TEST_F(BuilderWithKeyringTest, AKeyTheUnlockedKeyringTakesReachesTheConfirmScreen)
{
    builder->begin();
    ASSERT_TRUE(settled());
    builder->paste(userKey);
    ASSERT_TRUE(settled());
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(runTask([&] { return secret->get(); }), userKey);
}
