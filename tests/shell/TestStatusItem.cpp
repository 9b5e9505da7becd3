/*
 * Tests TunnelApp's tray status item against a TrayHost that serves the tray watcher name on the
 * session bus and reads back what the item publishes. One TrayHost lives for the whole program
 * through a global test environment. Each test builds a fresh model over a temporary folder,
 * launches the app and waits until the item registers. Phase changes go into the model through
 * PreviewState, and the tests poll the host until the tool tip or pixmap follows. A
 * ManualTimeSource drives the animation, so every frame step happens at an exact number of
 * milliseconds.
 */
#include "shell/StatusItem.h"

#include "fakes/FakeClipboard.h"
#include "fakes/ManualClock.h"
#include "fakes/PreviewState.h"
#include "fakes/StandInServices.h"
#include "fakes/TrayHost.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "shell/AppLinks.h"
#include "shell/TunnelApp.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One tray host for the whole program: Qt looks for a host once, when the first tray icon is
// made, and remembers the answer.
TrayHost* host = nullptr;

// SetUp runs once before the first test and TearDown once after the last, so every test shares one
// host.
class TrayHostEnvironment : public testing::Environment
{
public:
    void SetUp() override { host = new TrayHost; }
    void TearDown() override
    {
        delete host;
        host = nullptr;
    }
};

// Registering during static initialisation makes the environment run before any test; gtest owns
// the object, and the variable only keeps the call.
const auto* const environment = testing::AddGlobalTestEnvironment(new TrayHostEnvironment);

class StatusItemTest : public testing::Test
{
protected:
    // Members are built in declaration order: dir exists before its paths are used, and settings,
    // clock, services and graph exist before model is built from them.
    StatusItemTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , services(dir.path())
        , model(graph.services(settings, clock,
              HelperPaths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state"))),
              services.services()))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(host->serving()) << "the stand-in watcher could not take its name";
        // The app must be launched before the host can see an item, which is waited for next.
        app.launch(true);
        ASSERT_TRUE(host->waitForItem()) << "no item registered with the tray host";
    }

    // The item's tool tip as the host reads it, once it equals `expected` (or after a while).
    QString toolTipBecomes(const QString& expected)
    {
        // Polls for up to 3 s and returns the last title seen, so a mismatch reports what the host
        // actually had.
        QString seen;
        (void)QTest::qWaitFor(
            [&] {
                // A host with no title yet counts as the empty string.
                seen = host->toolTipTitle().value_or(QString());
                return seen == expected;
            },
            3000);
        return seen;
    }

    QTemporaryDir dir;
    Settings settings;
    ManualClock clock;
    StandInServices services;
    TunnelGraph graph;
    TunnelModel model;
    AppLinks links;
    FakeClipboard clipboard;
    // app is declared last, so it is destroyed first, before the model it refers to.
    TunnelApp app { model, links, clipboard };
};

TEST_F(StatusItemTest, TheItemAppearsWithItsStateAndThePanelStaysClosed)
{
    EXPECT_TRUE(app.statusItem()->hostAvailable());
    EXPECT_FALSE(app.panelVisible());
    EXPECT_EQ(toolTipBecomes(QStringLiteral("Skerrow disconnected")), QStringLiteral("Skerrow disconnected"));
    const QImage image = host->iconPixmap();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 18);
}

TEST_F(StatusItemTest, ToolTipAndPixmapFollowThePhase)
{
    const QImage before = host->iconPixmap();
    PreviewState::phase(model, Phase::connected(74, QStringLiteral("reality")));
    EXPECT_EQ(toolTipBecomes(QStringLiteral("Skerrow connected")), QStringLiteral("Skerrow connected"));
    const QImage connected = host->iconPixmap();
    ASSERT_FALSE(connected.isNull());
    // A connected phase must publish a different pixmap than the disconnected one.
    EXPECT_NE(connected, before);

    PreviewState::phase(model, Phase::failed(QStringLiteral("sing-box is not installed.")));
    EXPECT_EQ(toolTipBecomes(QStringLiteral("Skerrow warning")), QStringLiteral("Skerrow warning"));
    EXPECT_NE(host->iconPixmap(), connected);
}

TEST_F(StatusItemTest, ActivateTogglesThePanel)
{
    ASSERT_TRUE(host->call(QStringLiteral("Activate"), 1000, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.panelVisible(); }, 3000));
    ASSERT_TRUE(host->call(QStringLiteral("Activate"), 1000, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.panelVisible(); }, 3000));
}

TEST_F(StatusItemTest, ContextMenuAsksForTheMenuAndClosesThePanel)
{
    QSignalSpy asked(app.statusItem(), &StatusItem::menuRequested);
    app.openPanel();
    ASSERT_TRUE(host->call(QStringLiteral("ContextMenu"), 1000, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.count() == 1; }, 3000));
    EXPECT_FALSE(app.panelVisible());
}

TEST_F(StatusItemTest, ConnectingAnimatesOnTheTimeSourceAndSwapsThePublishedPixmap)
{
    ManualTimeSource time;
    // With ScopedMotion(false) in scope the item animates; the next test shows that animation
    // stops once the scope ends.
    ScopedMotion motion(false);
    PreviewState::phase(model, Phase::starting());
    StatusItem& item = *app.statusItem();
    ASSERT_TRUE(item.animating());
    // Animation begins at frame 1 when the connecting state is entered.
    EXPECT_EQ(item.frameIndex(), 1);
    EXPECT_EQ(toolTipBecomes(QStringLiteral("Skerrow connecting")), QStringLiteral("Skerrow connecting"));
    const QImage first = host->iconPixmap();

    // Five 50 ms steps move the frame from 1 to 6.
    time.advance(5 * 50);
    EXPECT_EQ(item.frameIndex(), 6);
    QImage later;
    (void)QTest::qWaitFor(
        [&] {
            later = host->iconPixmap();
            return later != first;
        },
        3000);
    EXPECT_NE(later, first);

    // Connecting again (the reconnecting phase) goes on with the same animation.
    PreviewState::phase(model, Phase::reconnecting());
    // Changing to reconnecting keeps frame 6 and its timing: 49 ms later there is no step, and at
    // the 50th ms the frame becomes 7.
    EXPECT_EQ(item.frameIndex(), 6);
    time.advance(49);
    EXPECT_EQ(item.frameIndex(), 6);
    time.advance(1);
    EXPECT_EQ(item.frameIndex(), 7);

    // A connected phase stops the animation, so 500 ms later the frame is still 7.
    PreviewState::phase(model, Phase::connected(20, std::nullopt));
    EXPECT_FALSE(item.animating());
    time.advance(500);
    EXPECT_EQ(item.frameIndex(), 7);
}

TEST_F(StatusItemTest, ReducedMotionShowsTheStillConnectingImage)
{
    ManualTimeSource time;
    {
        ScopedMotion motion(false);
        PreviewState::phase(model, Phase::starting());
        ASSERT_TRUE(app.statusItem()->animating());
    }
    // Reduced motion turned on while animating stops the animation at the next update.
    PreviewState::phase(model, Phase::reconnecting());
    EXPECT_FALSE(app.statusItem()->animating());
    EXPECT_EQ(app.statusItem()->state(), TunnelIcon::State::Connecting);
    const qint64 shown = app.statusItem()->frameIndex();
    time.advance(500);
    EXPECT_EQ(app.statusItem()->frameIndex(), shown);
}

} // namespace
