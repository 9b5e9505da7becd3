#include "shell/TunnelApp.h"

#include "fakes/FakeClipboard.h"
#include "fakes/ManualClock.h"
#include "fakes/PreviewState.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "shell/AppLinks.h"
#include "shell/PanelWindow.h"
#include "shell/StatusItem.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the shell asked of the models, recorded.
class RecordingLinks : public AppLinks
{
public:
    // The three query overrides answer from fields a test sets; each action override only records
    // its call, so a test can count calls or read their arguments afterwards.
    [[nodiscard]] bool building() const override { return buildingNow; }
    [[nodiscard]] bool awaitingKey() const override { return awaiting; }
    void checkClipboard(const std::optional<QString>& text) override { clipboardTexts.append(text); }
    void refreshNetwork() override { ++refreshes; }
    void receiveHandoff(const QString& link) override { received.append(link); }
    void clearHandoffError() override { ++errorsCleared; }
    [[nodiscard]] bool cameraAsking() const override { return asking; }
    void launchWork() override { ++launches; }

    bool buildingNow = false;
    bool awaiting = false;
    bool asking = false;
    QList<std::optional<QString>> clipboardTexts;
    int refreshes = 0;
    QStringList received;
    int errorsCleared = 0;
    int launches = 0;
};

// A page whose height the test sets.
class SizedPage : public QWidget
{
public:
    // The width stays 320, so the panel's expected size below is 320 wide and as tall as height.
    [[nodiscard]] QSize sizeHint() const override { return { 320, height }; }
    int height = 240;
};

class TunnelAppTest : public testing::Test
{
protected:
    // Members are built in declaration order: the temporary folder before the settings and
    // services that live in it, and the model, links and clipboard before the app that refers to
    // them.
    TunnelAppTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , services(dir.path())
        , model(graph.services(settings, clock,
              HelperPaths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state"))),
              services.services()))
    {
        // The page already exists here, because its default member initializer runs before this
        // body.
        app.setPage(page);
    }

    // Expected positions are worked out from the primary screen's available area, not from its
    // full size.
    [[nodiscard]] QRect freeArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    ManualTimeSource time;
    QTemporaryDir dir;
    Settings settings;
    ManualClock clock;
    StandInServices services;
    TunnelGraph graph;
    TunnelModel model;
    RecordingLinks links;
    FakeClipboard clipboard;
    TunnelApp app { model, links, clipboard };
    SizedPage* page = new SizedPage;
};

TEST_F(TunnelAppTest, WithoutATrayHostThePanelOpensAtTheTopRight)
{
    app.launch(false);
    ASSERT_FALSE(app.statusItem()->hostAvailable());
    ASSERT_TRUE(app.panelVisible());
    const QRect area = freeArea();
    // The panel sits 6 pixels in from the top and right edges: with a free area 1920 wide starting
    // at x 0, it starts at 1920 - 326 = 1594, so its 320-pixel width ends 6 pixels short of the
    // edge.
    EXPECT_EQ(app.panel()->geometry(), QRect(area.x() + area.width() - 326, area.y() + 6, 320, 240));
}

TEST_F(TunnelAppTest, TheLaunchWorkRunsOnceAndNeverInADemo)
{
    app.launch(false);
    // A second launch on the same app must not run the launch work again.
    app.launch(false);
    EXPECT_EQ(links.launches, 1);

    // A separate app on the same model and links, launched as a demo, must leave the count at one.
    TunnelApp demo(model, links, clipboard);
    demo.launch(true);
    EXPECT_EQ(links.launches, 1);
}

TEST_F(TunnelAppTest, TheIconFollowsTheModelAndTheBuilder)
{
    app.launch(true);
    EXPECT_EQ(app.statusItem()->state(), TunnelIcon::State::Disconnected);
    PreviewState::phase(model, Phase::connected(74, QStringLiteral("reality")));
    EXPECT_EQ(app.statusItem()->state(), TunnelIcon::State::Connected);
    EXPECT_EQ(app.statusItem()->toolTip(), QStringLiteral("Skerrow connected"));
    // The phase stays connected, and previewing these other options turns the icon to Warning.
    model.preview(model.phase(), std::nullopt, true, RouteMode::Smart, true, std::nullopt, WiFiLoginState::None);
    EXPECT_EQ(app.statusItem()->state(), TunnelIcon::State::Warning);
    // The building flag is a plain field that notifies nobody, so the test calls updateIcon
    // itself; the builder then wins over the model's state.
    links.buildingNow = true;
    app.updateIcon();
    EXPECT_EQ(app.statusItem()->state(), TunnelIcon::State::Connecting);
}

TEST_F(TunnelAppTest, AHandOffLinkGoesToTheReceiverAndBringsThePanelUp)
{
    app.launch(true);
    app.closePanel();
    model.setShowHandoff(true);
    model.setShowScanner(true);
    const QString link = QStringLiteral("skerrow://add?p=AbC_-9");
    // The https link is skipped and only the first matching link is handed over; the second
    // matching link is dropped.
    app.openLinks({ QStringLiteral("https://example.invalid/"), link, QStringLiteral("skerrow://add?p=second") });
    EXPECT_EQ(links.received, QStringList { link });
    EXPECT_FALSE(model.showHandoff());
    EXPECT_FALSE(model.showScanner());
    // The panel is raised only once posted events have run, not during the call.
    EXPECT_FALSE(app.panelVisible());
    WidgetHarness::settle();
    EXPECT_TRUE(app.panelVisible());
}

TEST_F(TunnelAppTest, LinksOfAnotherSchemeAreIgnored)
{
    app.launch(true);
    app.closePanel();
    model.setShowHandoff(true);
    // Scheme matching is exact and case-sensitive: a capitalised scheme and a longer scheme that
    // starts with the same letters are both rejected.
    app.openLinks({ QStringLiteral("Skerrow://add?p=x"), QStringLiteral("skerrowx://add?p=x"),
        QStringLiteral("https://skerrow.app/") });
    WidgetHarness::settle();
    EXPECT_TRUE(links.received.isEmpty());
    EXPECT_TRUE(model.showHandoff());
    EXPECT_FALSE(app.panelVisible());
}

TEST_F(TunnelAppTest, ReopeningOpensAHiddenPanelAndLeavesAnOpenOneOpen)
{
    app.launch(true);
    app.closePanel();
    app.reopen();
    EXPECT_TRUE(app.panelVisible());
    app.reopen();
    EXPECT_TRUE(app.panelVisible());
}

TEST_F(TunnelAppTest, ClosingClearsThePagesThatCloseWithThePanel)
{
    app.launch(true);
    model.setShowSettings(true);
    model.setShowHandoff(true);
    model.setShowScanner(true);
    app.closePanel();
    EXPECT_FALSE(app.panelVisible());
    EXPECT_FALSE(model.showSettings());
    EXPECT_FALSE(model.showHandoff());
    EXPECT_FALSE(model.showScanner());
    // Closing clears the hand-off error exactly once, whichever pages were open.
    EXPECT_EQ(links.errorsCleared, 1);
}

TEST_F(TunnelAppTest, ClosingWhileTheCameraAsksKeepsTheScanner)
{
    app.launch(true);
    model.setShowScanner(true);
    // While the camera is asking for access, closing leaves the scanner page up.
    links.asking = true;
    app.closePanel();
    EXPECT_TRUE(model.showScanner());
}

TEST_F(TunnelAppTest, OpeningLooksAtTheNetworkAndHandsTheClipboardOnlyToAKeyScreen)
{
    app.launch(true);
    app.closePanel();
    const int before = links.refreshes;
    clipboard.put(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    // Opening the panel refreshes the network once, but it reads no clipboard while no key is
    // awaited.
    app.openPanel();
    EXPECT_EQ(links.refreshes, before + 1);
    EXPECT_TRUE(links.clipboardTexts.isEmpty());

    app.closePanel();
    links.awaiting = true;
    // Once a key screen is waiting, opening passes it the clipboard text unchanged.
    app.openPanel();
    ASSERT_EQ(links.clipboardTexts.size(), 1);
    EXPECT_EQ(links.clipboardTexts.constFirst(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
}

TEST_F(TunnelAppTest, ThePanelRefitsThirtyMillisecondsAfterTheLastChange)
{
    ScopedMotion motion(false);
    app.launch(true);
    ASSERT_TRUE(app.panelVisible());
    page->height = 400;
    page->updateGeometry();
    // Trace: the first change comes at 0 and the second at 20 ms, which restarts the 30 ms wait,
    // so nothing happens at 49 ms and the refit lands at 50 ms.
    model.setLastError(QStringLiteral("one"));
    time.advance(20);
    model.setLastError(QStringLiteral("two"));
    time.advance(29);
    EXPECT_EQ(app.panel()->resizeGeneration(), 0);
    time.advance(1);
    EXPECT_EQ(app.panel()->resizeGeneration(), 1);
    // After the refit has had time to finish, the panel takes the page's new height of 400.
    time.advance(300);
    EXPECT_EQ(app.panel()->height(), 400);
}

TEST_F(TunnelAppTest, AHiddenPanelIsNotRefitted)
{
    app.launch(true);
    app.closePanel();
    page->height = 400;
    model.setLastError(QStringLiteral("changed"));
    time.advance(100);
    // A change while the panel is hidden leaves it at the old height of 240.
    EXPECT_EQ(app.panel()->height(), 240);
}

TEST_F(TunnelAppTest, TrayClicksToggleThePanel)
{
    app.launch(true);
    app.closePanel();
    app.trayClicked();
    EXPECT_TRUE(app.panelVisible());
    app.trayClicked();
    EXPECT_FALSE(app.panelVisible());
}

TEST_F(TunnelAppTest, WithoutATrayHostLosingFocusLeavesThePanelOpen)
{
    app.launch(true);
    // With no tray host, the panel is the only way in, so losing focus does not hide it.
    app.panelLostFocus();
    EXPECT_TRUE(app.panelVisible());
}

TEST_F(TunnelAppTest, TheStatusMenuClosesThePanelFirst)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Skerrow"));
    app.setStatusMenu(&menu);
    app.launch(true);
    ASSERT_TRUE(app.panelVisible());
    // Showing the menu hides the panel first and leaves the menu attached to the status item.
    app.showStatusMenu();
    EXPECT_FALSE(app.panelVisible());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(app.statusItem()->menu(), &menu);
    menu.hide();
}

TEST_F(TunnelAppTest, WithoutAnIconPositionTheMenuKeepsThePanelsMarginToTheEdge)
{
    // A menu that fills itself as it opens, as the status menu does: before it shows, it does
    // not know its width.
    QMenu menu;
    // The menu is refilled on aboutToShow, so its width is only known after it starts to show.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        menu.clear();
        menu.addAction(QStringLiteral("Connected · 74 ms, and a title long enough to widen the menu"));
        menu.addAction(QStringLiteral("Quit Skerrow"));
    });
    app.setStatusMenu(&menu);
    app.launch(true);
    ASSERT_FALSE(app.statusItem()->iconRect());
    app.showStatusMenu();
    ASSERT_TRUE(menu.isVisible());
    const QRect area = freeArea();
    // With no icon rectangle to anchor to, the menu keeps the panel's 6-pixel margin from the
    // right and top of the free area.
    EXPECT_EQ(menu.geometry().right(), area.right() - 6);
    EXPECT_EQ(menu.geometry().top(), area.top() + 6);
    menu.hide();
}

} // namespace
