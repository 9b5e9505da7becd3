// The panel's main page over real models in test configuration: the tunnel model over temporary
// folders, the builder with its in-memory provider, the interview over a temporary settings file
// and the hand-off receiver. Each phase's row, each card and its action, the switch that goes
// back when the model refuses, the main slot's order and the tail, and outside text shown as it is.
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeControlAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/PreviewState.h"
#include "fakes/SampleProfile.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "handoff/Handoff.h"
#include "handoff/MacHandoffFlow.h"
#include "interview/InterviewModel.h"
#include "platform/BuildInfo.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "shell/ErrorLine.h"
#include "shell/OtherVPNWarning.h"
#include "shell/PanelView.h"
#include "shell/StatusRow.h"
#include "shell/WarpWarning.h"
#include "shell/WiFiLoginCard.h"
#include "support/TestFiles.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLogin.h"
#include "ui/GearButton.h"
#include "ui/HoverButton.h"
#include "ui/ItemRow.h"
#include "ui/MenuItem.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/RevealSlot.h"
#include "ui/Spinner.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using Page = PanelView::Page;
using IconState = TunnelIcon::State;

namespace {

const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";
// Text with tags, a link and an ampersand. It is used to check that outside text reaches labels
// unchanged instead of being rendered as rich text.
const QString markup = QStringLiteral("<b>bold</b> & <a href=\"x\">link</a>");

// Compares the colours through near() and, on failure, prints both as #AARRGGBB so the difference
// can be read.
#define EXPECT_COLOUR(actual, expected)                                                                                \
    EXPECT_TRUE(near((actual), (expected))) << "got " << (actual).name(QColor::HexArgb).toStdString() << ", wanted "   \
                                            << (expected).name(QColor::HexArgb).toStdString()

} // namespace

// Builds the real models over a temporary folder and the panel page over them. Each test calls
// install() first when it wants a server, then make(). The builder, interview and hand-off
// pointers are set only by make().
class PanelTest : public testing::Test
{
protected:
    // The helper's state and run folders exist from the start, so later writes to state/desired
    // and run/status find them. The help page is the base that help buttons add their anchor to.
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
        build.helpPage = QUrl(QStringLiteral("https://help.test/skerrow"));
    }

    // The page goes before the tunnel model because it points at the model's builder, interview
    // and hand-off receiver. The palette goes back to light because picture tests change it for
    // the whole application.
    void TearDown() override
    {
        panel.reset();
        tunnel.reset();
        QApplication::setPalette(Theme::palette(Theme::Appearance::Light));
    }

    // Writes the profile where the helper keeps its server; every test calls this before make().
    void install(const QByteArray& server = tokyo)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), server));
    }

    // The models and the page; the interview is over unless `interviewing`.
    void make(bool interviewing = false)
    {
        // The interview is marked done in the settings file before the models are made, so the
        // page opens on status instead of the interview.
        if (!interviewing) {
            settings.setBoolean(InterviewModel::doneKey, true);
        }
        // The tunnel model with everything it owns; its builder over the rig's stand-ins, its
        // control API client over the stand-in API. Only holdBusy() has the helper report a
        // running tunnel, and only then does the client send anything.
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        watchers.health = std::make_unique<HealthCheck>(transport, clock, paths,
            HealthCheck::Addresses { api.base(), api.probePage(), QUrl(QStringLiteral("https://test.example/")) });
        auto parts = graph.services(settings, clock, paths, services.services(), std::move(watchers));
        TunnelGraph::useRig(parts.builder, rig);
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
        builder = &tunnel->builder();
        interview = &tunnel->interview();
        handoff = &tunnel->handoffIn();
        PanelModels models { tunnel.get(), builder, handoff, interview, nullptr, {}, &browser, &build };
        // `pages` holds placeholders unless the test replaced it before calling make().
        panel = std::make_unique<PanelView>(models, pages);
        // Shown at the panel's fixed width, so layout, visibility and heightForWidth act as they
        // do in the window.
        show(panel.get(), PanelView::width);
    }

    // Lets the page's refresh and its layout run, and what was let go be deleted.
    static void settleAll()
    {
        // Runs the manual clock's due work, then the widget events that work posts, then deferred
        // deletions. Without the last step, findChild would still find cards and pages that were
        // let go.
        ManualClock::settle();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A missing name fails the test but still returns null, so a caller that dereferences the
    // result asserts on it first.
    template <typename T> T* find(const QString& name) const
    {
        T* found = panel->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Visible to the user: the widget and every parent up to the page are shown.
    bool shows(const QString& name) const
    {
        // False both when no widget has the name and when the widget or any parent up to the page
        // is hidden.
        auto* widget = panel->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(panel.get());
    }

    QString text(const QString& name) const
    {
        auto* label = panel->findChild<PlainLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Clicks the centre, so the press lands inside the button whatever its size.
    void clickOn(QAbstractButton* button) { click(button, button->rect().center()); }

public:
    // Public so the picture rows' lambdas, which only get a PanelTest&, can reach the model.
    TunnelModel& tunnelModel() { return *tunnel; }

    // The model busy as it is for real: a protocol re-test whose reply the stand-in control API
    // holds back until releaseBusy(). The client asks the API only while the helper reports its
    // tunnel running and with the API's secret.
    void holdBusy()
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running smart since now\n"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
        // The delay request is held, not answered, so the re-test stays in flight and busy() stays
        // true until releaseBusy().
        api.script(QStringLiteral("/group/proxy/delay"), FakeControlAPI::Reply::held());
        tunnel->switchToFastestProtocol();
        ASSERT_TRUE(tunnel->busy());
    }
    void releaseBusy()
    {
        // Waits until exactly one request is held before releasing it, since releasing earlier
        // would free nothing. Each wait gives up after 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return api.held() == 1; }, 10000));
        api.release();
        // busy() clears only after the reply has come back through the event loop, which qWaitFor
        // keeps turning.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !tunnel->busy(); }, 10000));
    }
    // Imports the tunnel model began: each asks for a file (nothing is on the clipboard).
    int imports() const { return static_cast<int>(services.dialogs.choices().size()); }

protected:
    // Asserts the button exists, clicks it and settles. The model's reaction and the page's
    // refresh are then done before the test checks anything.
    void clickNamed(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        clickOn(button);
        settleAll();
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    // Shared by the rig, the model's parts and the health check; settleAll() runs its due work.
    ManualClock clock;
    BuilderRig rig { clock };
    BuildInfo build;
    FakeBrowser browser;
    FakeControlAPI api;
    // Handed to the health check in make().
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    // Dialogs, clipboard, login item and an administrator that is never asked.
    StandInServices services { dir.path() };
    // Placeholder pages unless a test swaps in its own makers before make().
    PanelPages pages = PanelPages::placeholders();

    TunnelGraph graph;
    // Owns the builder, interview and hand-off receiver below. Those pointers are valid only from
    // make() until TearDown resets this.
    std::unique_ptr<TunnelModel> tunnel;
    // Owned by the tunnel model.
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
    MacHandoffFlow* handoff = nullptr;
    std::unique_ptr<PanelView> panel;
};

// --- the status row, phase by phase ---------------------------------------------------------------

struct PhaseRow
{
    const char* name;
    Phase phase;
    // Whether a server is installed before make(). Starting with a server names it ('Reaching
    // Tokyo…'); without one it reads 'the server'.
    bool server;
    const char* title;
    const char* detail;
    IconState icon;
    // Anchor added to the help page after '#', or null when the phase shows no help button.
    const char* help;
    // The most lines the detail label may show; only failed and turned_off allow 2.
    int detailLines;
};

// Lets gtest print a row by its name in messages instead of dumping its bytes.
void PrintTo(const PhaseRow& row, std::ostream* out)
{
    *out << row.name;
}

// Each row gets the full fixture, so every phase runs over its own temporary folder and models.
class PhaseRows : public PanelTest, public testing::WithParamInterface<PhaseRow>
{
};

TEST_P(PhaseRows, TitleDetailIconAndHelp)
{
    const PhaseRow& row = GetParam();
    if (row.server) {
        install();
    }
    make();
    PreviewState::phase(*tunnel, row.phase);
    settleAll();

    auto* status = find<StatusRow>(QStringLiteral("statusRow"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(shows(QStringLiteral("statusRow")));
    EXPECT_EQ(text(QStringLiteral("statusRow.title")), QString::fromUtf8(row.title));
    EXPECT_EQ(text(QStringLiteral("statusRow.detail")), QString::fromUtf8(row.detail));
    EXPECT_EQ(status->shown().icon, row.icon);
    EXPECT_EQ(find<PlainLabel>(QStringLiteral("statusRow.detail"))->maxLines(), row.detailLines);

    // The badge's colour where the design fixes it, inside the disc and clear of the glyph.
    const QPalette palette = Theme::palette(Theme::Appearance::Light);
    const QColor window = palette.color(QPalette::Window);
    // The badge's top-left moved 3 right and 13 down, so for a badge at (x, y) the pixel read is
    // (x + 3, y + 13).
    const QPoint inDisc = status->badgeGeometry().topLeft() + QPoint(3, 13);
    // Connected uses the accent and connecting uses yellow. Every other state, warning and
    // disconnected alike, uses primary at 10% composited over the window colour, since the pixel
    // read back is already blended.
    const QColor expected = row.icon == IconState::Connected ? Theme::accent(palette)
        : row.icon == IconState::Connecting                  ? Theme::named(Theme::Named::Yellow, palette)
                                            : over(Theme::faded(Theme::primary(palette), 0.10), window);
    EXPECT_COLOUR(pixel(status, inDisc), expected);

    auto* help = find<SymbolButton>(QStringLiteral("statusRow.help"));
    // Rows without an anchor expect the help button hidden, and the test ends there.
    if (!row.help) {
        EXPECT_FALSE(help->isVisibleTo(panel.get()));
        return;
    }
    ASSERT_TRUE(help->isVisibleTo(panel.get()));
    EXPECT_EQ(help->toolTip(), QStringLiteral("Get help with this"));
    EXPECT_EQ(help->accessibleName(), QStringLiteral("Help"));
    EXPECT_EQ(help->size(), QSize(26, 26));
    clickOn(help);
    ASSERT_EQ(browser.opened().size(), 1);
    EXPECT_EQ(browser.opened().first(), QUrl(QStringLiteral("https://help.test/skerrow#") + QLatin1String(row.help)));
}

// Each row pairs a phase with what the row must show. connected_no_via shows the delay alone, and
// an unknown protocol such as tuic is shown by its own name.
INSTANTIATE_TEST_SUITE_P(Phases, PhaseRows,
    testing::Values(PhaseRow { "connected_reality", Phase::connected(74, QStringLiteral("reality")), true, "Connected",
                        "Reality \u00B7 74 ms", IconState::Connected, nullptr, 1 },
        PhaseRow { "connected_hy2", Phase::connected(120, QStringLiteral("hy2")), true, "Connected",
            "Hysteria2 \u00B7 120 ms", IconState::Connected, nullptr, 1 },
        PhaseRow { "connected_other", Phase::connected(9, QStringLiteral("tuic")), true, "Connected",
            "tuic \u00B7 9 ms", IconState::Connected, nullptr, 1 },
        PhaseRow { "connected_no_via", Phase::connected(74, std::nullopt), true, "Connected", "74 ms",
            IconState::Connected, nullptr, 1 },
        PhaseRow { "blocked_by_vpn", Phase::blockedByVPN(QStringLiteral("ExpressVPN")), true, "Blocked by ExpressVPN",
            "Quit ExpressVPN to connect", IconState::Warning, "warp-h", 1 },
        PhaseRow { "failed", Phase::failed(QStringLiteral("sing-box exited")), true, "Problem", "sing-box exited",
            IconState::Warning, "stuck-h", 2 },
        PhaseRow { "needs_profile", Phase::needsProfile(), false, "Not set up", "Set up a server to begin",
            IconState::Disconnected, nullptr, 1 },
        PhaseRow {
            "off", Phase::off(), true, "Off", "Blocked sites are unreachable", IconState::Disconnected, nullptr, 1 },
        PhaseRow { "starting_named", Phase::starting(), true, "Connecting\u2026", "Reaching Tokyo\u2026",
            IconState::Connecting, nullptr, 1 },
        PhaseRow { "starting_unnamed", Phase::starting(), false, "Connecting\u2026", "Reaching the server\u2026",
            IconState::Connecting, nullptr, 1 },
        PhaseRow { "reconnecting", Phase::reconnecting(), true, "Reconnecting\u2026", "The server isn't answering",
            IconState::Connecting, "stuck-h", 1 },
        PhaseRow { "blocked_by_warp", Phase::blockedByWarp(), true, "Blocked by WARP",
            "Turn off Cloudflare WARP to connect", IconState::Warning, "warp-h", 1 },
        PhaseRow { "turned_off", Phase::turnedOff(), true, "Turned Off",
            "Server stopped answering. Replace it in Settings.", IconState::Warning, "stuck-h", 2 }),
    [](const testing::TestParamInfo<PhaseRow>& info) { return std::string(info.param.name); });

TEST_F(PanelTest, ALongFailureWrapsToASecondLineAndIsCut)
{
    install();
    make();
    PreviewState::phase(*tunnel,
        Phase::failed(QStringLiteral(
            "The helper could not start the tunnel because the server refused the handshake three times in a row, "
            "which usually means that the clock of this computer is far off")));
    settleAll();
    const QStringList lines = find<PlainLabel>(QStringLiteral("statusRow.detail"))->shownLines();
    // The text is too long for two lines at the panel's width, so exactly two lines show and the
    // second ends in an ellipsis, U+2026.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
}

TEST_F(PanelTest, TheConnectingIconFollowsTheClock)
{
    // Motion on and time under the test's hand, so the icon's frame depends only on the time
    // advanced here.
    ScopedMotion motion;
    ManualTimeSource time;
    install();
    make();
    PreviewState::phase(*tunnel, Phase::starting());
    settleAll();
    auto* status = find<StatusRow>(QStringLiteral("statusRow"));
    // Moves to the next whole second so the frame starts at a known time. The frame shown must
    // equal frameAt(now, 24).
    time.advance(1000 - time.now() % 1000);
    const int at = *status->shownFrame();
    EXPECT_EQ(at, TunnelIcon::frameAt(time.now(), 24));
    time.advance(50);
    // 50 ms later the icon is one frame on, wrapping from 23 back to 0.
    EXPECT_EQ(*status->shownFrame(), (at + 1) % 24);
    // A redraw is always waiting for the next frame while it animates.
    EXPECT_GE(time.pendingSteps(), 1);
    PreviewState::phase(*tunnel, Phase::connected(40, std::nullopt));
    settleAll();
    // Connected stops the animation: no frame at all.
    EXPECT_EQ(status->shownFrame(), std::nullopt);
}

TEST_F(PanelTest, WithMotionReducedTheConnectingIconStandsStill)
{
    install();
    make();
    PreviewState::phase(*tunnel, Phase::reconnecting());
    settleAll();
    // With no ScopedMotion here, the reconnecting icon is expected to show no frame.
    EXPECT_EQ(find<StatusRow>(QStringLiteral("statusRow"))->shownFrame(), std::nullopt);
}

// --- the power switch -------------------------------------------------------------------------------

TEST_F(PanelTest, TheSwitchGoesBackWhenTheModelDoesNotTakeIt)
{
    // No helper: switching on starts the import and the tunnel stays off.
    make();
    auto* power = find<ToggleSwitch>(QStringLiteral("header.switch"));
    ASSERT_FALSE(power->isChecked());
    QSignalSpy flips(power, &QAbstractButton::toggled);
    clickOn(power);
    // The switch flips at once on the click, before the model has answered.
    EXPECT_TRUE(power->isChecked());
    settleAll();
    // With no server, switching on asks for a profile file instead of starting the tunnel: one
    // import, and the tunnel stays off.
    EXPECT_EQ(imports(), 1);
    EXPECT_FALSE(tunnel->isOn());
    EXPECT_FALSE(power->isChecked());
    // Set back quietly: nothing took the reversal for a second flip.
    EXPECT_EQ(flips.size(), 1);
    EXPECT_EQ(imports(), 1);
}

TEST_F(PanelTest, TheSwitchTurnsAnInstalledTunnelOnAndOff)
{
    install();
    make();
    auto* power = find<ToggleSwitch>(QStringLiteral("header.switch"));
    clickOn(power);
    settleAll();
    EXPECT_TRUE(tunnel->isOn());
    EXPECT_TRUE(power->isChecked());
    EXPECT_EQ(text(QStringLiteral("statusRow.title")), QStringLiteral("Connecting\u2026"));
    // Switching on writes the route to the helper's desired-state file; smart is the route in
    // force.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), QByteArray("smart\n"));
    clickOn(power);
    settleAll();
    EXPECT_FALSE(tunnel->isOn());
    EXPECT_FALSE(power->isChecked());
    // Neither click started an import, since a server is installed.
    EXPECT_EQ(imports(), 0);
    // The model's own change moves the switch too.
    tunnel->setOn(true);
    settleAll();
    EXPECT_TRUE(power->isChecked());
}

TEST_F(PanelTest, TheSwitchRestsWhileASetUpPageIsOpen)
{
    make();
    auto* power = find<ToggleSwitch>(QStringLiteral("header.switch"));
    EXPECT_TRUE(power->isEnabled());
    clickNamed(QStringLiteral("tail.setUp"));
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    // While the set-up page is open the switch is disabled, so the click below starts no import.
    EXPECT_FALSE(power->isEnabled());
    clickOn(power);
    settleAll();
    EXPECT_EQ(imports(), 0);
}

// --- warning and sign-in cards --------------------------------------------------------------------

TEST_F(PanelTest, TheWarpCardTurnsWarpOff)
{
    install();
    make();
    PreviewState::warp(*tunnel, true);
    settleAll();
    auto* card = find<WarpWarning>(QStringLiteral("warpWarning"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("WARP is blocking Skerrow"));
    EXPECT_EQ(card->detail(), QStringLiteral("Turn Cloudflare WARP off before switching Skerrow on."));
    // Once the tunnel is on, the card's detail changes from advice to turn it off first to the
    // reason the connection fails.
    tunnel->setOn(true);
    settleAll();
    EXPECT_EQ(card->detail(),
        QStringLiteral("While Cloudflare WARP is connected, its firewall refuses the connection to your server."));
    EXPECT_EQ(card->turnOffButton()->text(), QStringLiteral("Turn Off WARP"));
    // Without a WARP client to ask, turning it off finds it gone.
    clickOn(card->turnOffButton());
    settleAll();
    EXPECT_FALSE(tunnel->warpRunning());
    // With it gone, the WarpWarning card is removed from the page, not only hidden.
    EXPECT_EQ(panel->findChild<WarpWarning*>(), nullptr);
}

TEST_F(PanelTest, AnotherVPNIsNamedAsItIs)
{
    install();
    make();
    // The name goes into the title and detail exactly as given, tags included; this card has no
    // action buttons.
    PreviewState::otherVPN(*tunnel, OtherVPN { markup });
    settleAll();
    auto* card = find<OtherVPNWarning>(QStringLiteral("otherVPNWarning"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), markup + QStringLiteral(" is in the way"));
    EXPECT_EQ(card->detail(), QStringLiteral("Quit ") + markup + QStringLiteral(" before switching Skerrow on."));
    EXPECT_EQ(card->actions(), nullptr);

    // An entry with no name falls back to 'Another VPN' in both texts.
    PreviewState::otherVPN(*tunnel, OtherVPN {});
    tunnel->setOn(true);
    settleAll();
    // Updated in place.
    EXPECT_EQ(panel->findChild<OtherVPNWarning*>(), card);
    EXPECT_EQ(card->title(), QStringLiteral("Another VPN is in the way"));
    EXPECT_EQ(
        card->detail(), QStringLiteral("Only one VPN can carry your traffic. Quit Another VPN and Skerrow connects."));
}

TEST_F(PanelTest, WarpWinsOverAnotherVPN)
{
    install();
    make();
    PreviewState::otherVPN(*tunnel, OtherVPN { QStringLiteral("Corp") });
    // With both set, only the WarpWarning card fills the warning slot. When that clears, the other
    // card takes its place; with neither, the slot is empty and hidden.
    PreviewState::warp(*tunnel, true);
    settleAll();
    EXPECT_NE(panel->findChild<WarpWarning*>(), nullptr);
    EXPECT_EQ(panel->findChild<OtherVPNWarning*>(), nullptr);
    PreviewState::warp(*tunnel, false);
    settleAll();
    EXPECT_EQ(panel->findChild<WarpWarning*>(), nullptr);
    EXPECT_NE(panel->findChild<OtherVPNWarning*>(), nullptr);
    PreviewState::otherVPN(*tunnel, std::nullopt);
    settleAll();
    EXPECT_TRUE(find<RevealSlot>(QStringLiteral("slot.warning"))->isEmpty());
    EXPECT_FALSE(shows(QStringLiteral("slot.warning")));
}

TEST_F(PanelTest, TheWiFiCardLeadsThroughTheSignIn)
{
    install();
    make();
    EXPECT_EQ(panel->findChild<WiFiLoginCard*>(), nullptr);
    // Forces the sign-in state; before this, with no sign-in needed, no card exists.
    tunnel->wifiLogin().preview(WiFiLoginState::Needed);
    settleAll();
    auto* card = find<WiFiLoginCard>(QStringLiteral("wifiLoginCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("This Wi-Fi needs a sign-in"));
    EXPECT_EQ(card->detail(),
        QStringLiteral("Hotels, airports and caf\u00E9s often ask you to sign in before anything works."));
    EXPECT_EQ(card->symbol(), QStringLiteral("wifi.exclamationmark"));
    EXPECT_EQ(card->tint(), Ink::named(Theme::Named::Blue));
    EXPECT_EQ(card->button()->text(), QStringLiteral("Sign In to Wi-Fi"));

    // The button moves the state from Needed to Waiting, and the same card is then updated in
    // place.
    clickOn(card->button());
    settleAll();
    EXPECT_EQ(tunnel->wifiLogin().state(), WiFiLoginState::Waiting);
    EXPECT_EQ(panel->findChild<WiFiLoginCard*>(), card);
    EXPECT_EQ(card->title(), QStringLiteral("Sign in on the page that opened"));
    EXPECT_EQ(card->detail(), QStringLiteral("Skerrow is paused and switches back on once you're signed in."));
    EXPECT_EQ(card->button()->text(), QStringLiteral("Open the Page Again"));

    // Paused changes the symbol, the tint and the button, which now switches the tunnel on.
    tunnel->wifiLogin().preview(WiFiLoginState::Paused);
    settleAll();
    EXPECT_EQ(card->title(), QStringLiteral("Skerrow is still paused"));
    EXPECT_EQ(card->detail(),
        QStringLiteral("It was paused for the Wi-Fi sign-in. Switch it back on once you're signed in."));
    EXPECT_EQ(card->symbol(), QStringLiteral("pause.circle.fill"));
    EXPECT_EQ(card->tint(), Ink::named(Theme::Named::Orange));
    EXPECT_EQ(card->button()->text(), QStringLiteral("Switch On"));

    // Switching back on takes the card away.
    clickOn(card->button());
    settleAll();
    // Switching on also ends the sign-in state, back to None.
    EXPECT_TRUE(tunnel->isOn());
    EXPECT_EQ(tunnel->wifiLogin().state(), WiFiLoginState::None);
    EXPECT_EQ(panel->findChild<WiFiLoginCard*>(), nullptr);
}

// --- the main slot and the tail -------------------------------------------------------------------

TEST_F(PanelTest, NoServerShowsNotSetUpAndTheTail)
{
    make();
    // With no server the page is status, with the tail's three ways to get one.
    EXPECT_EQ(panel->page(), Page::Status);
    EXPECT_EQ(text(QStringLiteral("statusRow.title")), QStringLiteral("Not set up"));
    EXPECT_FALSE(shows(QStringLiteral("serverSection")));
    EXPECT_TRUE(shows(QStringLiteral("tail")));
    EXPECT_TRUE(shows(QStringLiteral("tail.setUp")));
    EXPECT_TRUE(shows(QStringLiteral("tail.import")));
    EXPECT_TRUE(shows(QStringLiteral("tail.scan")));
    EXPECT_EQ(find<PanelButton>(QStringLiteral("tail.setUp"))->text(), QStringLiteral("Set Up Server"));
    EXPECT_EQ(find<MenuItem>(QStringLiteral("tail.import"))->title(), QStringLiteral("Import Server Profile\u2026"));
    EXPECT_EQ(find<MenuItem>(QStringLiteral("tail.scan"))->title(), QStringLiteral("Scan from iPhone\u2026"));
    // The prominent button fills the width, 14 in from each side.
    auto* setUp = find<PanelButton>(QStringLiteral("tail.setUp"));
    EXPECT_EQ(setUp->mapTo(panel.get(), QPoint(0, 0)).x(), 14);
    EXPECT_EQ(setUp->width(), PanelView::width - 28);
    EXPECT_EQ(setUp->style(), PanelButton::Style::Prominent);
}

TEST_F(PanelTest, TheTailsActionsReachTheModels)
{
    make();
    clickNamed(QStringLiteral("tail.import"));
    EXPECT_EQ(imports(), 1);
    clickNamed(QStringLiteral("tail.scan"));
    // The scanner takes the page and hides the tail.
    EXPECT_TRUE(tunnel->showScanner());
    EXPECT_EQ(panel->page(), Page::Scanner);
    EXPECT_FALSE(shows(QStringLiteral("tail")));
    // The scanner is closed first because the set-up button is in the tail, which the scanner page
    // hides.
    tunnel->setShowScanner(false);
    settleAll();
    clickNamed(QStringLiteral("tail.setUp"));
    // Without a saved key the set-up starts at the key entry.
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(panel->page(), Page::Setup);
    EXPECT_TRUE(shows(QStringLiteral("page.setup")));
    EXPECT_FALSE(shows(QStringLiteral("tail")));
    // 'status' is the status area, hidden while a page fills the main slot.
    EXPECT_FALSE(shows(QStringLiteral("status")));
}

TEST_F(PanelTest, TheInterviewTakesTheSlotAndTheTailLosesSetUp)
{
    // No server and the interview not done, so the interview takes the slot, and its tail has no
    // set-up button until finish().
    make(true);
    EXPECT_EQ(panel->page(), Page::Interview);
    EXPECT_TRUE(shows(QStringLiteral("page.interview")));
    EXPECT_FALSE(shows(QStringLiteral("status")));
    EXPECT_TRUE(shows(QStringLiteral("tail")));
    EXPECT_FALSE(shows(QStringLiteral("tail.setUp")));
    EXPECT_TRUE(shows(QStringLiteral("tail.import")));
    EXPECT_TRUE(shows(QStringLiteral("tail.scan")));
    interview->finish();
    settleAll();
    EXPECT_EQ(panel->page(), Page::Status);
    EXPECT_TRUE(shows(QStringLiteral("tail.setUp")));
}

TEST_F(PanelTest, TheHandOffPageKeepsTheFullTail)
{
    make();
    tunnel->setShowHandoff(true);
    settleAll();
    // The hand-off page leaves the tail whole, set-up button included.
    EXPECT_EQ(panel->page(), Page::Handoff);
    EXPECT_TRUE(shows(QStringLiteral("page.handoff")));
    EXPECT_TRUE(shows(QStringLiteral("tail.setUp")));
    EXPECT_TRUE(shows(QStringLiteral("tail.scan")));
}

// The main slot's order: each row turns on its own value and everything below it in the order.
struct SlotRow
{
    const char* name;
    // Index of the highest step switched on: every step from `from` up to 5 is set. For example, 2
    // sets the incoming server, scanner, hand-off code and interview, and expects Incoming.
    int from;
    Page page;
};

void PrintTo(const SlotRow& row, std::ostream* out)
{
    *out << row.name;
}

class SlotOrder : public PanelTest, public testing::WithParamInterface<SlotRow>
{
};

TEST_P(SlotOrder, TheFirstThatAppliesWins)
{
    const SlotRow& row = GetParam();
    make(true);
    // Steps 0 to 5: settings, set-up, an incoming server, the scanner, the hand-off code, the interview.
    if (row.from <= 5) {
        // The interview shows while there is no server and it is not done: it is, from the start.
    } else {
        // Only the status row, from 6, finishes the interview, so nothing is left above status.
        interview->finish();
    }
    if (row.from <= 4) {
        tunnel->setShowHandoff(true);
    }
    if (row.from <= 3) {
        tunnel->setShowScanner(true);
    }
    if (row.from <= 2) {
        // An encoded sample profile received as a hand-off leaves a server pending, which is what
        // shows the incoming page.
        handoff->received(Handoff::encode(SampleProfile::json(SampleProfile::pinned())));
        ASSERT_TRUE(handoff->pending());
    }
    if (row.from <= 1) {
        builder->begin();
    }
    if (row.from <= 0) {
        tunnel->setShowSettings(true);
    }
    settleAll();
    // Both the page the view picks and the page it shows must match the row.
    EXPECT_EQ(panel->chosenPage(), row.page);
    EXPECT_EQ(panel->page(), row.page);
    const QString name = QStringLiteral("page.") + PanelView::pageName(row.page);
    if (row.page == Page::Status) {
        EXPECT_TRUE(shows(QStringLiteral("status")));
        // Status leaves the page slot empty; every other page fills it under its own key.
        EXPECT_TRUE(find<RevealSlot>(QStringLiteral("slot.page"))->isEmpty());
    } else {
        EXPECT_TRUE(shows(name));
        EXPECT_FALSE(shows(QStringLiteral("status")));
        // Exactly one page.
        EXPECT_EQ(find<RevealSlot>(QStringLiteral("slot.page"))->key(), PanelView::pageName(row.page));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, SlotOrder,
    testing::Values(SlotRow { "settings", 0, Page::Settings }, SlotRow { "setup", 1, Page::Setup },
        SlotRow { "incoming", 2, Page::Incoming }, SlotRow { "scanner", 3, Page::Scanner },
        SlotRow { "handoff", 4, Page::Handoff }, SlotRow { "interview", 5, Page::Interview },
        SlotRow { "status", 6, Page::Status }),
    [](const testing::TestParamInfo<SlotRow>& info) { return std::string(info.param.name); });

TEST_F(PanelTest, APageWithoutAMakerGetsItsOwnStandIn)
{
    // A later page replaces one maker and leaves the others empty.
    pages = PanelPages {};
    pages.settings = [](const PanelModels&) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("realSettings"));
        return page;
    };
    make();
    tunnel->setShowScanner(true);
    settleAll();
    // The scanner still shows as page.scanner, and no page.settings exists while settings is
    // closed.
    EXPECT_TRUE(shows(QStringLiteral("page.scanner")));
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("page.settings")), nullptr);
    tunnel->setShowSettings(true);
    settleAll();
    // Settings uses the given maker, found by that widget's own name.
    EXPECT_TRUE(shows(QStringLiteral("realSettings")));
}

TEST_F(PanelTest, TheGearOpensAndClosesSettings)
{
    install();
    make();
    auto* gear = find<GearButton>(QStringLiteral("header.gear"));
    clickOn(gear);
    settleAll();
    EXPECT_TRUE(tunnel->showSettings());
    // The gear shows itself expanded while settings is open.
    EXPECT_TRUE(gear->isExpanded());
    EXPECT_EQ(panel->page(), Page::Settings);
    clickOn(gear);
    settleAll();
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_EQ(panel->page(), Page::Status);
    // Closing settings returns to status and empties the page slot.
    EXPECT_TRUE(find<RevealSlot>(QStringLiteral("slot.page"))->isEmpty());
}

// --- the server and route sections ----------------------------------------------------------------

TEST_F(PanelTest, TheServerRowAndOneCheckedRoute)
{
    install();
    make();
    // With a server installed the tail is gone.
    EXPECT_FALSE(shows(QStringLiteral("tail")));
    auto* server = find<ItemRow>(QStringLiteral("server.row"));
    EXPECT_EQ(server->title(), QStringLiteral("Tokyo"));
    EXPECT_EQ(server->detail(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(server->icon(), QStringLiteral("server.rack"));
    // Neither active nor checked while the tunnel is off.
    EXPECT_FALSE(server->isActive());
    EXPECT_FALSE(server->isChecked());

    // The route buttons hold their rows as labels, so the rows are reached through label().
    auto* smart = static_cast<ItemRow*>(find<HoverButton>(QStringLiteral("route.smart"))->label());
    auto* global = static_cast<ItemRow*>(find<HoverButton>(QStringLiteral("route.global"))->label());
    EXPECT_EQ(smart->title(), QStringLiteral("Smart"));
    EXPECT_EQ(smart->detail(), QStringLiteral("China sites and Apple go direct"));
    EXPECT_EQ(smart->icon(), QStringLiteral("arrow.triangle.branch"));
    EXPECT_EQ(global->title(), QStringLiteral("All Traffic"));
    EXPECT_EQ(global->detail(), QStringLiteral("Everything but WeChat via the server"));
    EXPECT_EQ(global->icon(), ItemRow::simpleGlobe);
    // Only the chosen route is checked and active; smart is chosen at first.
    EXPECT_TRUE(smart->isChecked() && smart->isActive());
    EXPECT_FALSE(global->isChecked() || global->isActive());

    // Counts each time the page reports an animated reshape.
    QSignalSpy reshaped(panel.get(), &PanelView::animatedChange);
    clickNamed(QStringLiteral("route.global"));
    EXPECT_EQ(tunnel->mode(), RouteMode::Global);
    EXPECT_TRUE(global->isChecked() && global->isActive());
    EXPECT_FALSE(smart->isChecked() || smart->isActive());
    // With the tunnel off the mode changes nothing that shapes the page.
    EXPECT_EQ(reshaped.size(), 0);

    tunnel->setOn(true);
    PreviewState::phase(*tunnel, Phase::connected(74, QStringLiteral("reality")));
    settleAll();
    // Connected makes the server row active.
    EXPECT_TRUE(server->isActive());
    reshaped.clear();
    clickNamed(QStringLiteral("route.smart"));
    // On, the phase goes back to connecting: the page reshapes.
    EXPECT_EQ(reshaped.size(), 1);
}

TEST_F(PanelTest, AServerNamedByItsAddressHasNoDetail)
{
    // A name equal to the address gives the row no detail line, so the address is not shown twice.
    install(R"({"name":"203.0.113.7","server":"203.0.113.7","port":443})");
    make();
    EXPECT_EQ(find<ItemRow>(QStringLiteral("server.row"))->detail(), std::nullopt);
}

// --- error lines, busy, reshaping ------------------------------------------------------------------

TEST_F(PanelTest, ErrorLinesShowUntilClicked)
{
    install();
    make();
    tunnel->setShowSettings(true);
    tunnel->setLastError(markup);
    settleAll();
    auto* line = find<ErrorLine>(QStringLiteral("errorLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), markup);
    EXPECT_EQ(line->maxLines(), 0);
    // Drawn in the named red ink.
    EXPECT_EQ(line->ink(), Ink::named(Theme::Named::Red));
    // Under the settings page.
    EXPECT_GT(line->mapTo(panel.get(), QPoint(0, 0)).y(),
        find<QWidget>(QStringLiteral("page.settings"))->mapTo(panel.get(), QPoint(0, 0)).y());
    // Clicking the line clears the model's error and removes the line from the page.
    click(line, QPoint(5, line->height() / 2));
    settleAll();
    EXPECT_EQ(tunnel->lastError(), std::nullopt);
    EXPECT_EQ(panel->findChild<ErrorLine*>(QStringLiteral("errorLine")), nullptr);

    // A refused hand-off code has its own line.
    handoff->received(QStringLiteral("skerrow://add?p=nonsense"));
    settleAll();
    auto* handoffLine = find<ErrorLine>(QStringLiteral("handoffErrorLine"));
    ASSERT_NE(handoffLine, nullptr);
    EXPECT_EQ(handoffLine->text(), *handoff->error());
    click(handoffLine, QPoint(5, handoffLine->height() / 2));
    settleAll();
    // Clicking that line clears the receiver's error.
    EXPECT_EQ(handoff->error(), std::nullopt);
}

TEST_F(PanelTest, WhileBusyNothingTakesClicks)
{
    install();
    make();
    holdBusy();
    settleAll();
    EXPECT_TRUE(find<Spinner>(QStringLiteral("header.spinner"))->isSpinning());
    // The whole page is disabled while busy, so the gear, route and switch clicks below change
    // nothing.
    EXPECT_FALSE(panel->isEnabled());
    clickOn(find<GearButton>(QStringLiteral("header.gear")));
    clickOn(find<QAbstractButton>(QStringLiteral("route.global")));
    clickOn(find<ToggleSwitch>(QStringLiteral("header.switch")));
    settleAll();
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_EQ(tunnel->mode(), RouteMode::Smart);
    EXPECT_FALSE(tunnel->isOn());
    // Once the held reply returns, the spinner stops and the page takes clicks again.
    releaseBusy();
    settleAll();
    EXPECT_FALSE(find<Spinner>(QStringLiteral("header.spinner"))->isSpinning());
    EXPECT_TRUE(panel->isEnabled());
    // The spinner keeps its place either way.
    EXPECT_TRUE(shows(QStringLiteral("header.spinner")));
}

TEST_F(PanelTest, OpeningSettingsReshapesAndFadesThePageIn)
{
    ScopedMotion motion;
    ManualTimeSource time;
    install();
    make();
    const int statusAt = find<QWidget>(QStringLiteral("status"))->y();
    QSignalSpy reshaped(panel.get(), &PanelView::animatedChange);
    tunnel->setShowSettings(true);
    settleAll();
    EXPECT_EQ(reshaped.size(), 1);
    auto* slot = find<RevealSlot>(QStringLiteral("slot.page"));
    // The new page is fully clear at first and still clear at 100 ms. It is past half by 200 ms
    // and opaque by 300 ms.
    EXPECT_EQ(slot->contentOpacity(), 0.0);
    time.advance(100);
    EXPECT_EQ(slot->contentOpacity(), 0.0);
    time.advance(100);
    EXPECT_GT(slot->contentOpacity(), 0.5);
    time.advance(100);
    EXPECT_EQ(slot->contentOpacity(), 1.0);

    tunnel->setShowSettings(false);
    settleAll();
    // The status is back at once, in its place; a picture of the settings page fades out over
    // it, and the page then goes.
    EXPECT_TRUE(shows(QStringLiteral("status")));
    EXPECT_EQ(find<QWidget>(QStringLiteral("status"))->y(), statusAt);
    // One page on its way out, drawn as one picture. About 130 ms later it is gone and deleted.
    EXPECT_EQ(slot->leaving().size(), 1);
    EXPECT_EQ(slot->pictures().size(), 1);
    time.advance(130);
    settleAll();
    EXPECT_TRUE(slot->leaving().isEmpty());
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("page.settings")), nullptr);
}

// What the page holds when it is made is in its first frame, whatever it is; only what comes
// later fades in.
TEST_F(PanelTest, TheFirstPageIsThereFromTheFirstFrame)
{
    ScopedMotion motion;
    ManualTimeSource time;
    make(true);
    auto* slot = find<RevealSlot>(QStringLiteral("slot.page"));
    EXPECT_EQ(slot->key(), PanelView::pageName(Page::Interview));
    // Made with the interview showing, so the first page is fully opaque at once.
    EXPECT_EQ(slot->contentOpacity(), 1.0);

    interview->finish();
    tunnel->setShowSettings(true);
    settleAll();
    EXPECT_EQ(slot->key(), PanelView::pageName(Page::Settings));
    // A page that comes later starts fully clear and fades in.
    EXPECT_EQ(slot->contentOpacity(), 0.0);
}

// --- outside text -------------------------------------------------------------------------------

TEST_F(PanelTest, MarkupInOutsideTextShowsAsItIs)
{
    // The markup's quotes are escaped so the JSON stays valid, and the markup becomes the server's
    // name.
    install(QStringLiteral(R"({"name":"%1","server":"203.0.113.7","port":443})")
                .arg(QString(markup).replace(QLatin1Char('"'), QStringLiteral("\\\"")))
                .toUtf8());
    make();
    PreviewState::phase(*tunnel, Phase::failed(markup));
    tunnel->setLastError(markup);
    settleAll();
    EXPECT_EQ(find<ItemRow>(QStringLiteral("server.row"))->title(), markup);
    EXPECT_EQ(text(QStringLiteral("statusRow.detail")), markup);
    EXPECT_EQ(find<ErrorLine>(QStringLiteral("errorLine"))->text(), markup);
    PreviewState::phase(*tunnel, Phase::starting());
    settleAll();
    // The starting phase puts the server's name into 'Reaching …' unchanged, tags and all.
    EXPECT_EQ(text(QStringLiteral("statusRow.detail")), QStringLiteral("Reaching ") + markup + QChar(0x2026));
    // No text on the page is a rich-text label.
    const auto labels = panel->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        // Every label is plain text, named in the message when one is not.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

// --- pictures -------------------------------------------------------------------------------------

// The page in its main states, light and dark, photographed for review:
// <build>/test-pictures/panel-<state>-<appearance>.png.
struct PictureRow
{
    const char* name;
    bool server;
    bool interviewing;
    std::function<void(PanelTest&)> arrange;
};

void PrintTo(const PictureRow& row, std::ostream* out)
{
    *out << row.name;
}

// Each row runs twice: Combine pairs it with false for light and true for dark.
class PanelPictures : public PanelTest, public testing::WithParamInterface<std::tuple<PictureRow, bool>>
{
public:
    // The server the preview rows show, with the same name and address as the file arrange()
    // installs.
    static const ServerInfo sample;
    void arrange(const PictureRow& row)
    {
        if (row.server) {
            install(R"({"name":"Tokyo","server":"203.0.113.10","port":443})");
        }
        make(row.interviewing);
        row.arrange(*this);
        settleAll();
        // As the panel's window does after a change: as high as the page now needs.
        show(panel.get(), PanelView::width);
    }
};

const ServerInfo PanelPictures::sample { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.10"), 443 };

TEST_P(PanelPictures, Photographed)
{
    const auto& [row, dark] = GetParam();
    // Set for the whole application; TearDown puts the light palette back.
    QApplication::setPalette(Theme::palette(dark ? Theme::Appearance::Dark : Theme::Appearance::Light));
    arrange(row);
    const QString name = QStringLiteral("panel-%1-%2").arg(QLatin1String(row.name), dark ? "dark" : "light");
    const QString path = savePicture(panel.get(), name);
    EXPECT_TRUE(QFileInfo::exists(path));
    // The shown height equals the page's fitting height, so nothing is cut off or padded.
    EXPECT_EQ(panel->height(), panel->fittingHeight());
}

namespace {

// Forwards to the model's preview with the sample server and the Smart route. WARP is off, and no
// other VPN or sign-in state is set unless given.
void preview(PanelTest& test, const Phase& phase, bool on, bool warp = false,
    std::optional<OtherVPN> vpn = std::nullopt, WiFiLoginState wifi = WiFiLoginState::None)
{
    auto& self = static_cast<PanelPictures&>(test);
    self.tunnelModel().preview(phase, PanelPictures::sample, on, RouteMode::Smart, warp, vpn, wifi);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(States, PanelPictures,
    testing::Combine(
        testing::Values(
            PictureRow { "connected", true, false,
                [](PanelTest& t) { preview(t, Phase::connected(74, QStringLiteral("reality")), true); } },
            PictureRow { "connecting", true, false, [](PanelTest& t) { preview(t, Phase::starting(), true); } },
            PictureRow { "off", true, false, [](PanelTest& t) { preview(t, Phase::off(), false); } },
            PictureRow { "not-set-up", false, false, [](PanelTest&) {} },
            PictureRow { "warp", true, false, [](PanelTest& t) { preview(t, Phase::blockedByWarp(), true, true); } },
            PictureRow { "vpn", true, false,
                [](PanelTest& t) {
                    preview(t, Phase::blockedByVPN(QStringLiteral("ExpressVPN")), true, false,
                        OtherVPN { QStringLiteral("ExpressVPN") });
                } },
            PictureRow { "wifi-needed", true, false,
                [](PanelTest& t) {
                    preview(t, Phase::reconnecting(), true, false, std::nullopt, WiFiLoginState::Needed);
                } },
            PictureRow { "wifi-waiting", true, false,
                [](PanelTest& t) { preview(t, Phase::off(), false, false, std::nullopt, WiFiLoginState::Waiting); } },
            PictureRow { "wifi-paused", true, false,
                [](PanelTest& t) { preview(t, Phase::off(), false, false, std::nullopt, WiFiLoginState::Paused); } },
            PictureRow { "turned-off", true, false, [](PanelTest& t) { preview(t, Phase::turnedOff(), false); } },
            PictureRow { "failed", true, false,
                [](PanelTest& t) {
                    preview(t,
                        Phase::failed(QStringLiteral("The tunnel helper stopped: the server refused the handshake "
                                                     "three times in a row")),
                        true);
                    static_cast<PanelPictures&>(t).tunnelModel().setLastError(
                        QStringLiteral("Couldn't reach the helper. Try importing the profile again."));
                } },
            PictureRow { "busy", true, false,
                [](PanelTest& t) {
                    preview(t, Phase::connected(74, QStringLiteral("hy2")), true);
                    // Holds a protocol re-test so the picture shows the busy page with its
                    // spinner.
                    static_cast<PanelPictures&>(t).holdBusy();
                } },
            PictureRow { "settings", true, false,
                [](PanelTest& t) {
                    preview(t, Phase::connected(74, QStringLiteral("reality")), true);
                    // Settings opened over a connected tunnel.
                    static_cast<PanelPictures&>(t).tunnelModel().setShowSettings(true);
                } },
            PictureRow { "interview", false, true, [](PanelTest&) {} }),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<PictureRow, bool>>& info) {
        // gtest names cannot hold '-', so dashes become underscores and the appearance is added:
        // wifi-needed in dark becomes wifi_needed_dark.
        std::string name = std::get<0>(info.param).name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + (std::get<1>(info.param) ? "_dark" : "_light");
    });
