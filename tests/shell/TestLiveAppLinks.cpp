#include "shell/LiveAppLinks.h"

#include "builder/BuildFiles.h"
#include "builder/ServerBuilder.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/SampleProfile.h"
#include "fakes/StandInPkexec.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "handoff/MacHandoffFlow.h"
#include "platform/PrivateFile.h"
#include "platform/Settings.h"
#include "support/TestFiles.h"
#include "tunnel/TunnelModel.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The links over a real tunnel model whose helper folders are empty; each launch is a new
// model over the same settings, as a restarted application would be.
class LiveAppLinksTest : public testing::Test
{
protected:
    void launch()
    {
        links.reset();
        model.reset();
        model = std::make_unique<TunnelModel>(graph.services(settings, clock,
            HelperPaths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state"))),
            services.services()));
        links = std::make_unique<LiveAppLinks>(
            *model, settings, [this](bool existingInstall) { counters.append(existingInstall); });
    }

    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("settings.ini")) };
    ManualClock clock;
    StandInServices services { dir.path() };
    TunnelGraph graph;
    std::unique_ptr<TunnelModel> model;
    std::unique_ptr<LiveAppLinks> links;
    QList<bool> counters;
};

TEST_F(LiveAppLinksTest, TheFirstLaunchRegistersTheLoginItemAndCountsAsANewInstall)
{
    launch();
    EXPECT_FALSE(settings.boolean(TunnelModel::launchedKey));
    links->launchWork();
    EXPECT_TRUE(settings.boolean(TunnelModel::launchedKey));
    EXPECT_TRUE(model->openAtLogin());
    EXPECT_EQ(counters, QList<bool> { false });

    // The user turns it off; a later launch leaves that alone and counts as an existing install.
    model->setOpenAtLogin(false);
    launch();
    links->launchWork();
    EXPECT_FALSE(model->openAtLogin());
    EXPECT_EQ(counters, (QList<bool> { false, true }));
}

TEST_F(LiveAppLinksTest, HandoffLinksAndTheirErrorsGoToTheReceiver)
{
    launch();
    links->receiveHandoff(QStringLiteral("skerrow:not-a-server"));
    EXPECT_TRUE(model->handoffIn().error().has_value());
    links->clearHandoffError();
    EXPECT_FALSE(model->handoffIn().error().has_value());
}

TEST_F(LiveAppLinksTest, OnlyARealKeyEntryAsksForTheClipboard)
{
    launch();
    EXPECT_FALSE(links->awaitingKey());
    EXPECT_FALSE(links->building());
    EXPECT_FALSE(links->cameraAsking());

    // Without a saved key, a set-up starts at the key entry.
    model->builder().begin();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->builder().screen().has_value(); }));
    ASSERT_TRUE(model->builder().screen()->is(SetupScreen::Kind::connect));
    EXPECT_TRUE(links->awaitingKey());

    // A demonstration's key entry is only a picture.
    model->builder().preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    model->setDemo(true);
    EXPECT_FALSE(links->awaitingKey());
}

// --- The launch's work with the helper ---

struct LaunchRow
{
    const char* name;
    // A build was in progress when the application last closed.
    bool savedBuild;
    // The helper to bring up to date: one of an earlier version (to migrate), else an installed
    // one whose scripts differ from the shipped ones (to update).
    bool legacyHelper;
};

// A relaunch with a helper that wants migrating or updating, with or without a saved build. The
// administrator prompt is the stand-in, dismissed, so an update that runs shows only as the
// prompt it asked for.
class LaunchWork : public LiveAppLinksTest, public testing::WithParamInterface<LaunchRow>
{
protected:
    void SetUp() override
    {
        pkexec.exitWith(126);
        if (GetParam().legacyHelper) {
            ASSERT_TRUE(TestFiles::write(legacyHelperDir + QStringLiteral("/server.json"),
                R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
            ASSERT_TRUE(PrivateFile::write(legacyStateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
        } else {
            // No scripts under its bin folder: they differ from the shipped ones.
            ASSERT_TRUE(TestFiles::write(
                helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
            ASSERT_TRUE(PrivateFile::write(stateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
        }
        if (GetParam().savedBuild) {
            BuildJob job;
            job.region = *Region::named(QStringLiteral("nrt"), BuildInfo::bundled());
            job.stage = BuildStage::startUp;
            job.stageStarted = clock.now();
            job.instanceID = QStringLiteral("inst-new");
            BuildFiles(stateDir).saveJob(job);
        }
        graph.secret->secret = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        // The provider's answer about the new server stays on its way: the build stays at the
        // stage it was resumed at.
        graph.vultr->hold(QStringLiteral("instance"));
    }

    void TearDown() override
    {
        links.reset();
        model.reset();
        graph.vultr->release(QStringLiteral("instance"));
        ManualClock::settle();
    }

    void launchWithHelper()
    {
        model = std::make_unique<TunnelModel>(
            graph.services(settings, clock, HelperPaths(helperDir, stateDir, legacyHelperDir, legacyStateDir),
                TunnelServices { services.admin, services.loginItem, services.dialogs, services.clipboard,
                    TunneldProcess::sourceFile(QStringLiteral("resources")), QStringLiteral("nobody") }));
        links = std::make_unique<LiveAppLinks>(*model, settings, [](bool) {});
    }

    StandInPkexec pkexec;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    QString legacyHelperDir = dir.filePath(QStringLiteral("legacy-helper"));
    QString legacyStateDir = dir.filePath(QStringLiteral("state/legacy-tunnel"));
};

TEST_P(LaunchWork, ASavedBuildGoesOnAtItsStageAndPutsTheHelpersUpdateOff)
{
    launchWithHelper();
    EXPECT_EQ(model->builder().job(), std::nullopt);
    links->launchWork();

    if (GetParam().savedBuild) {
        ASSERT_TRUE(model->builder().job().has_value());
        EXPECT_EQ(model->builder().job()->stage, BuildStage::startUp);
        ASSERT_TRUE(model->builder().screen().has_value());
        EXPECT_TRUE(model->builder().screen()->is(SetupScreen::Kind::building));
        ASSERT_TRUE(QTest::qWaitFor([this] { return graph.vultr->waiting(QStringLiteral("instance")) == 1; }));
        EXPECT_EQ(graph.vultr->callsOf(QStringLiteral("instance")),
            (QList<FakeVultrAPI::Call> { { QStringLiteral("instance"), QStringLiteral("inst-new") } }));
        EXPECT_TRUE(graph.vultr->callsOf(QStringLiteral("createInstance")).isEmpty());
        ManualClock::settle();
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->lastError(), std::nullopt);
        EXPECT_TRUE(pkexec.calls().isEmpty()) << "the helper is left alone while a build owns it";
    } else {
        EXPECT_EQ(model->builder().job(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !pkexec.calls().isEmpty() && !model->busy(); }, 30000));
        EXPECT_EQ(pkexec.calls().size(), 1);
        EXPECT_EQ(model->lastError(), TunnelModel::cancelledText);
    }
}

INSTANTIATE_TEST_SUITE_P(Launches, LaunchWork,
    testing::Values(LaunchRow { "SavedBuildWithAnOutdatedHelper", true, false },
        LaunchRow { "SavedBuildWithALegacyHelper", true, true }, LaunchRow { "OutdatedHelperIsUpdated", false, false },
        LaunchRow { "LegacyHelperIsMigrated", false, true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
