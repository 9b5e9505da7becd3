#include "shell/LiveAppLinks.h"

#include "builder/ServerBuilder.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "handoff/MacHandoffFlow.h"
#include "platform/Settings.h"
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

} // namespace
