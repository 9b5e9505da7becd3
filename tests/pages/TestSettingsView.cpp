// The settings page over real models in test configuration: the tunnel model over temporary
// folders with its login item, alerts and clipboard of the test's own, the builder with its
// in-memory provider, and the updater wrapper over a stand-in engine. Each row reaches its
// model's operation, the tab bar follows the model, the diagnostics copy confirms for three
// seconds on the views' time, and a tab that goes in the meantime is left alone.
#include "builder/BuildFiles.h"
#include "builder/ManagedServer.h"
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/TunnelGraph.h"
#include "interview/InterviewModel.h"
#include "pages/SettingsList.h"
#include "pages/SettingsNote.h"
#include "pages/SettingsRow.h"
#include "pages/SettingsTabButton.h"
#include "pages/SettingsView.h"
#include "platform/Admin.h"
#include "platform/BuildInfo.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "platform/Updates.h"
#include "support/TestFiles.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"
#include "ui/RevealSlot.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using namespace std::chrono_literals;

namespace {

// A server profile written as the helper's server.json when Setup::installed is set; it makes the
// Server tab show the installed rows.
const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";
// What both copy services write to the clipboard; the tests compare the clipboard with it.
const QString report = QStringLiteral("Skerrow diagnostics\nTunnel: Off, off, Smart mode");

// The updater's engine: the test drives whether a check may start and what a scheduled check
// found; it records the checks asked for.
class StandInEngine : public UpdateEngine
{
public:
    // Keeps the delegate so tests can call willHandleShowingUpdate and willFinishUpdateSession on
    // it, as if the engine had found an update or finished a session.
    void start(Delegate* delegate) override { this->delegate = delegate; }
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck; }
    // Only counts; a test checks how many checks the updates row asked for.
    void checkForUpdates() override { ++checks; }

    // Emits canCheckForUpdatesChanged so listeners see the change, which setting canCheck directly
    // would not do.
    void setCanCheck(bool can)
    {
        canCheck = can;
        Q_EMIT canCheckForUpdatesChanged(can);
    }

    Delegate* delegate = nullptr;
    bool canCheck = false;
    int checks = 0;
};

// A copy that takes a while, as the real one does while it asks the proxy for its speed tests.
QCoro::Task<> slowCopy(ManualClock* clock, FakeClipboard* clipboard, QString text)
{
    // Waits 500 ms on the model clock, so nothing reaches the clipboard until a test advances that
    // clock; advancing the views' ManualTimeSource does not do it.
    co_await clock->sleep(500ms, CancelToken());
    clipboard->setText(text);
}

} // namespace

// Builds the settings page over a TunnelModel made by TunnelGraph, with an optional Updates
// object, everything under one temporary folder; each test calls make() once.
class SettingsViewTest : public testing::Test
{
protected:
    // The starting point for make(). Tests fill it with designated initializers and leave the rest
    // at their defaults.
    struct Setup
    {
        bool installed = false;
        // Saved through BuildFiles into the state folder before the models exist.
        std::optional<ManagedServer> managed = std::nullopt;
        // When false, make() marks the interview as done in settings.
        bool interviewShows = false;
        bool updates = false;
        // The copy waits on the model clock before it reaches the clipboard.
        bool slowCopy = false;
    };

    // Creates the helper's state and run folders before any model is made.
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
        // The address the help row must open in the browser.
        build.helpPage = QUrl(QStringLiteral("https://help.test/skerrow"));
    }

    // The view goes first. It was built over references to the tunnel model and its builder and
    // over a pointer to the Updates object, so it must not outlive them.
    void TearDown() override
    {
        view.reset();
        tunnel.reset();
        updates.reset();
    }

    void make() { make(Setup()); }

    // Disk and settings are prepared before the tunnel model is made, so it is built over them.
    // The profile test later writes the file itself and calls loadInstalledState.
    void make(const Setup& setup)
    {
        if (setup.installed) {
            ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), tokyo));
        }
        if (setup.managed) {
            BuildFiles(stateDir).saveManaged(setup.managed);
        }
        interviewShows = setup.interviewShows;
        // While the interview is not done, the Server tab shows only importProfile, as
        // ProfileRowsRunTheImportAndFastestRetests expects.
        if (!setup.interviewShows) {
            settings.setBoolean(InterviewModel::doneKey, true);
        }
        // The tunnel model with everything it owns; its builder over the rig's stand-ins.
        auto parts = graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, QString(), QStringLiteral("root") });
        // Points the builder at the rig.
        TunnelGraph::useRig(parts.builder, rig);
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
        // These three are owned by the tunnel model and stay valid until TearDown resets it.
        builder = &tunnel->builder();
        interview = &tunnel->interview();
        handoff = &tunnel->handoffIn();
        if (setup.updates) {
            // The engine factory keeps a raw pointer to the engine it makes so tests can drive it;
            // `engine` stays null when Setup::updates is false.
            updates = std::make_unique<Updates>(
                QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="), QStringList(),
                [this] {
                    auto made = std::make_unique<StandInEngine>();
                    engine = made.get();
                    return made;
                },
                [] {});
        }
        SettingsView::Services services;
        services.browser = &browser;
        services.build = &build;
        // Counted so tests can see that the importProfile, changeProfile and quit rows reach these
        // services.
        services.importProfile = [this] { ++imports; };
        services.quit = [this] { ++quits; };
        services.acknowledgements = acknowledgements;
        if (setup.slowCopy) {
            // The slow copy writes to the clipboard only after 500 ms on the model clock.
            services.copyDiagnostics = [this] { return slowCopy(&clock, &clipboard, report); };
        } else {
            // Writes at once, so the confirmation shows within clickRow's settleAll.
            services.copyDiagnostics = [this]() -> QCoro::Task<> {
                clipboard.setText(report);
                co_return;
            };
        }
        // updates.get() is null without Setup::updates, and the App tab then has no updates row.
        view = std::make_unique<SettingsView>(*tunnel, *builder, updates.get(), std::move(services));
        // Shown 320 pixels wide; PicturesOfEachTab shows it again at that width before each
        // picture.
        show(view.get(), 320);
    }

    // Gives the replacement the instance id inst-1 and, with `kept`, marks the server as kept.
    static ManagedServer managedServer(bool kept = false)
    {
        ManagedServer server;
        server.instanceID = QStringLiteral("inst-1");
        server.region = QStringLiteral("nrt");
        server.address = QStringLiteral("203.0.113.7");
        if (kept) {
            server.keep = true;
        }
        return server;
    }

    // Runs the model clock's due work, then the widgets' events, then deleteLater() deletions so
    // that lines removed by a tab change are really gone. It then settles once more for whatever
    // those deletions set off.
    static void settleAll()
    {
        ManualClock::settle();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    void selectTab(SettingsTab tab)
    {
        // Goes through the model rather than the tab bar; the view follows the model's tab.
        tunnel->setSettingsTab(tab);
        settleAll();
    }

    // The names of the selected tab's lines as they show, top to bottom, without "settings.".
    QString lines() const
    {
        // Walks the list's layout top to bottom, skipping non-widget items and hidden lines.
        QLayout* column = view->list()->layout();
        QStringList names;
        for (int index = 0; index < column->count(); ++index) {
            QWidget* line = column->itemAt(index)->widget();
            if (line && !line->isHidden()) {
                // mid(9) drops "settings.", which is nine characters.
                names.append(line->objectName().mid(9));
            }
        }
        return names.join(QLatin1Char(' '));
    }

    SettingsRow* row(const QString& name) const
    {
        // qobject_cast gives null for a note, a divider or a missing line, so any of these reads
        // as nullptr.
        return qobject_cast<SettingsRow*>(view->list()->line(QStringLiteral("settings.") + name));
    }

    void clickRow(const QString& name)
    {
        SettingsRow* found = row(name);
        // Puts the shown lines in the message, so a missing row shows what was there instead.
        ASSERT_NE(found, nullptr) << name.toStdString() << " in " << lines().toStdString();
        ASSERT_TRUE(found->isVisibleTo(view.get()));
        // Clicks the middle of the row's target rectangle, then settles so the action and the
        // rebuilt lines are in place before the test checks them.
        click(found, found->targetRect().center());
        settleAll();
    }

    // Declared before the paths and objects that use it, so it exists when they are initialised;
    // it is removed together with the fixture.
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    QString acknowledgements = dir.filePath(QStringLiteral("NOTICE.txt"));
    // Settings are kept in an ini file inside the temporary folder.
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    // The rig runs on the same model clock as the slow copy.
    BuilderRig rig { clock };
    Admin admin { Admin::Options {} };
    // The login item writes a desktop file in the temporary folder; OpenAtLoginWritesTheLoginItem
    // reads it back through enabled().
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    FakeBrowser browser;
    BuildInfo build;
    bool interviewShows = false;
    int imports = 0;
    int quits = 0;

    TunnelGraph graph;
    std::unique_ptr<TunnelModel> tunnel;
    // Owned by the tunnel model.
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
    MacHandoffFlow* handoff = nullptr;
    std::unique_ptr<Updates> updates;
    // Set by the factory; the Updates object holds the engine.
    StandInEngine* engine = nullptr;
    std::unique_ptr<SettingsView> view;
};

// --- the tab bar ----------------------------------------------------------------------------------

TEST_F(SettingsViewTest, TabBarFollowsTheModelAndSetsIt)
{
    // The Server tab is selected at first, in both the buttons and the list.
    make();
    auto* server = view->tabButton(SettingsTab::Server);
    auto* app = view->tabButton(SettingsTab::App);
    EXPECT_TRUE(server->isSelected());
    EXPECT_FALSE(app->isSelected());
    EXPECT_EQ(view->list()->tab(), SettingsTab::Server);

    // A click on a tab button sets the model's tab, and the buttons and the list follow the model.
    click(app, app->rect().center());
    settleAll();
    EXPECT_EQ(tunnel->settingsTab(), SettingsTab::App);
    EXPECT_TRUE(app->isSelected());
    EXPECT_FALSE(server->isSelected());
    EXPECT_EQ(view->list()->tab(), SettingsTab::App);
    // Clicking the selected tab keeps it selected.
    click(app, app->rect().center());
    settleAll();
    EXPECT_TRUE(app->isSelected());
    EXPECT_EQ(app->accessibleName(), QStringLiteral("App"));
}

TEST_F(SettingsViewTest, MoreIsCollapsedAfterATabChange)
{
    // installed makes removeHelper appear once More is open.
    make({ .installed = true });
    selectTab(SettingsTab::App);
    clickRow(QStringLiteral("more"));
    EXPECT_TRUE(tunnel->settingsShowsMore());
    EXPECT_EQ(row(QStringLiteral("more"))->title(), QStringLiteral("Less"));
    EXPECT_NE(row(QStringLiteral("removeHelper")), nullptr);
    EXPECT_EQ(row(QStringLiteral("removeHelper"))->tint(), Ink::named(Theme::Named::Red));

    // Leaving the App tab and coming back closes More again: the title reads More and the extra
    // rows are gone.
    selectTab(SettingsTab::Devices);
    selectTab(SettingsTab::App);
    EXPECT_EQ(row(QStringLiteral("more"))->title(), QStringLiteral("More"));
    EXPECT_EQ(row(QStringLiteral("acknowledgements")), nullptr);
}

TEST_F(SettingsViewTest, UpdateBadgeOnTheAppTabWhileAVersionIsPending)
{
    // Only the App tab carries the update badge, and only between the engine announcing an update
    // and the end of its session.
    make({ .updates = true });
    ASSERT_NE(engine, nullptr);
    for (SettingsTab tab : SettingsView::tabs) {
        EXPECT_FALSE(view->tabButton(tab)->hasBadge());
    }
    AppcastItem item;
    item.version = 9;
    item.displayVersion = QStringLiteral("2.1");
    engine->delegate->willHandleShowingUpdate(false, item);
    settleAll();
    EXPECT_TRUE(view->tabButton(SettingsTab::App)->hasBadge());
    EXPECT_FALSE(view->tabButton(SettingsTab::Server)->hasBadge());
    auto* app = view->tabButton(SettingsTab::App);
    const QRect dot = app->badgeRect();
    // The badge is recognised by its colour at the badge rectangle's centre, within 8 of the
    // accent.
    EXPECT_TRUE(near(pixel(app, dot.center()), Theme::accent(app), 8));

    engine->delegate->willFinishUpdateSession();
    settleAll();
    EXPECT_FALSE(app->hasBadge());
    // The same pixel loses the accent colour once the badge is gone.
    EXPECT_FALSE(near(pixel(app, dot.center()), Theme::accent(app), 8));
}

// --- the Server tab -------------------------------------------------------------------------------

TEST_F(SettingsViewTest, SetUpServerOpensTheSetUpPage)
{
    make();
    tunnel->setShowSettings(true);
    settleAll();
    EXPECT_EQ(lines(), QStringLiteral("setUpServer importProfile"));
    // The setup row closes settings and opens the builder's screen for a new server, not for a
    // replacement.
    clickRow(QStringLiteral("setUpServer"));
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_TRUE(builder->screen().has_value());
    EXPECT_FALSE(builder->replacing());
}

TEST_F(SettingsViewTest, SetUpNewServerLeavesTheHandOffPage)
{
    make({ .installed = true });
    tunnel->setShowSettings(true);
    tunnel->setShowHandoff(true);
    settleAll();
    EXPECT_EQ(lines(), QStringLiteral("setUpNewServer changeProfile"));
    // This also closes the hand-off page that was open beside settings.
    clickRow(QStringLiteral("setUpNewServer"));
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_FALSE(tunnel->showHandoff());
    EXPECT_TRUE(builder->screen().has_value());
}

TEST_F(SettingsViewTest, ReplaceServerStartsTheReplacement)
{
    make({ .installed = true, .managed = managedServer() });
    tunnel->setShowSettings(true);
    tunnel->setShowHandoff(true);
    settleAll();
    EXPECT_EQ(lines(), QStringLiteral("replaceServer keepServer changeProfile"));
    // The replacement targets the managed server's instance id.
    clickRow(QStringLiteral("replaceServer"));
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_FALSE(tunnel->showHandoff());
    EXPECT_TRUE(builder->screen().has_value());
    EXPECT_EQ(builder->replacing(), QStringLiteral("inst-1"));
}

TEST_F(SettingsViewTest, WhileSettingUpOnlyTheNotesShow)
{
    make({ .installed = true, .managed = managedServer() });
    tunnel->setOn(true);
    // begin() opens the builder's screen, which counts as a setup in progress.
    builder->begin();
    settleAll();
    ASSERT_TRUE(builder->screen().has_value());
    // With the tunnel on, fastestProtocol stays above the note and every other Server row is
    // hidden.
    EXPECT_EQ(lines(), QStringLiteral("fastestProtocol setupOpenNote"));
    auto* note = qobject_cast<SettingsNote*>(view->list()->line(QStringLiteral("settings.setupOpenNote")));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Not available while a server is being set up."));
    selectTab(SettingsTab::Devices);
    EXPECT_EQ(lines(), QStringLiteral("setupOpenNote"));
    selectTab(SettingsTab::App);
    tunnel->setSettingsShowsMore(true);
    settleAll();
    // During a setup, More shows acknowledgements but not removeHelper.
    EXPECT_EQ(row(QStringLiteral("removeHelper")), nullptr);
    EXPECT_NE(row(QStringLiteral("acknowledgements")), nullptr);
}

TEST_F(SettingsViewTest, KeepThisServerTogglesTheKeptNote)
{
    make({ .managed = managedServer() });
    ASSERT_TRUE(builder->managed());
    ASSERT_FALSE(builder->managed()->kept());
    settleAll();
    EXPECT_EQ(lines(), QStringLiteral("replaceServer keepServer importProfile"));
    // Each click flips the managed server's kept flag, checks or unchecks the row, and adds or
    // removes keptNote after it.
    clickRow(QStringLiteral("keepServer"));
    EXPECT_TRUE(builder->managed()->kept());
    EXPECT_TRUE(row(QStringLiteral("keepServer"))->isChecked());
    EXPECT_EQ(lines(), QStringLiteral("replaceServer keepServer keptNote importProfile"));
    clickRow(QStringLiteral("keepServer"));
    EXPECT_FALSE(builder->managed()->kept());
    EXPECT_FALSE(row(QStringLiteral("keepServer"))->isChecked());
    EXPECT_EQ(lines(), QStringLiteral("replaceServer keepServer importProfile"));
}

TEST_F(SettingsViewTest, ProfileRowsRunTheImportAndFastestRetests)
{
    // With the interview showing, importProfile is the only line.
    make({ .interviewShows = true });
    EXPECT_EQ(lines(), QStringLiteral("importProfile"));
    clickRow(QStringLiteral("importProfile"));
    EXPECT_EQ(imports, 1);

    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), tokyo));
    // The profile written after make() is picked up by loadInstalledState.
    tunnel->loadInstalledState();
    tunnel->setOn(true);
    settleAll();
    EXPECT_EQ(lines(), QStringLiteral("fastestProtocol setUpNewServer changeProfile"));
    // changeProfile reaches the same import service as importProfile.
    clickRow(QStringLiteral("changeProfile"));
    EXPECT_EQ(imports, 2);

    // The fastest-protocol retest shows itself through busyChanged; one emission is enough.
    QSignalSpy busy(tunnel.get(), &TunnelModel::busyChanged);
    clickRow(QStringLiteral("fastestProtocol"));
    EXPECT_GE(busy.count(), 1);
}

// --- the Devices tab ------------------------------------------------------------------------------

TEST_F(SettingsViewTest, DeviceRowsOpenTheirPages)
{
    make({ .installed = true });
    tunnel->setShowSettings(true);
    selectTab(SettingsTab::Devices);
    EXPECT_EQ(lines(), QStringLiteral("addIPhone scanFromIPhone"));
    // addIPhone closes settings and opens the hand-off page.
    clickRow(QStringLiteral("addIPhone"));
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_TRUE(tunnel->showHandoff());

    tunnel->setShowSettings(true);
    settleAll();
    // scanFromIPhone closes both settings and the hand-off page and opens the scanner.
    clickRow(QStringLiteral("scanFromIPhone"));
    EXPECT_FALSE(tunnel->showSettings());
    EXPECT_FALSE(tunnel->showHandoff());
    EXPECT_TRUE(tunnel->showScanner());
}

// --- the App tab ----------------------------------------------------------------------------------

TEST_F(SettingsViewTest, HelpAndAcknowledgementsOpenInTheDefaultApplication)
{
    make();
    selectTab(SettingsTab::App);
    // help opens BuildInfo's helpPage through the browser.
    clickRow(QStringLiteral("help"));
    ASSERT_EQ(browser.opened().size(), 1);
    EXPECT_EQ(browser.opened().last(), QUrl(QStringLiteral("https://help.test/skerrow")));

    tunnel->setSettingsShowsMore(true);
    settleAll();
    // No acknowledgements file: nothing opens.
    clickRow(QStringLiteral("acknowledgements"));
    EXPECT_EQ(browser.opened().size(), 1);
    // Once the file exists, acknowledgements opens it as a local file URL.
    ASSERT_TRUE(TestFiles::write(acknowledgements, "Qt 6: LGPL-3.0\n"));
    clickRow(QStringLiteral("acknowledgements"));
    ASSERT_EQ(browser.opened().size(), 2);
    EXPECT_EQ(browser.opened().last(), QUrl::fromLocalFile(acknowledgements));
}

TEST_F(SettingsViewTest, UpdatesRowChecksAndIsInertWhileNoCheckCanStart)
{
    make({ .updates = true });
    selectTab(SettingsTab::App);
    SettingsRow* updatesRow = row(QStringLiteral("updates"));
    ASSERT_NE(updatesRow, nullptr);
    // The row is disabled while the engine says no check can start.
    EXPECT_FALSE(updatesRow->isEnabled());
    tunnel->setShowSettings(true);
    settleAll();
    // The click lands on a disabled row: no check is asked for and settings stays open.
    clickRow(QStringLiteral("updates"));
    EXPECT_EQ(engine->checks, 0);
    EXPECT_TRUE(tunnel->showSettings());

    engine->setCanCheck(true);
    settleAll();
    EXPECT_TRUE(updatesRow->isEnabled());
    EXPECT_EQ(updatesRow->title(), QStringLiteral("Check for Updates…"));
    AppcastItem item;
    item.displayVersion = QStringLiteral("2.1");
    // A pending version changes the title to offer installing it.
    engine->delegate->willHandleShowingUpdate(false, item);
    settleAll();
    EXPECT_EQ(updatesRow->title(), QStringLiteral("Install Update 2.1…"));
    // Even with a version pending, the click asks the engine for one check and closes settings.
    clickRow(QStringLiteral("updates"));
    EXPECT_EQ(engine->checks, 1);
    EXPECT_FALSE(tunnel->showSettings());
}

TEST_F(SettingsViewTest, OpenAtLoginWritesTheLoginItem)
{
    make();
    selectTab(SettingsTab::App);
    EXPECT_FALSE(row(QStringLiteral("openAtLogin"))->isChecked());
    // Each click flips the login item on disk and the row's check mark.
    clickRow(QStringLiteral("openAtLogin"));
    EXPECT_TRUE(loginItem.enabled());
    EXPECT_TRUE(row(QStringLiteral("openAtLogin"))->isChecked());
    clickRow(QStringLiteral("openAtLogin"));
    EXPECT_FALSE(loginItem.enabled());
    EXPECT_FALSE(row(QStringLiteral("openAtLogin"))->isChecked());
}

TEST_F(SettingsViewTest, RemoveAsksFirstAndQuitEnds)
{
    make({ .installed = true });
    selectTab(SettingsTab::App);
    tunnel->setSettingsShowsMore(true);
    settleAll();
    // Queues the answer for the next alert; with this answer the removal does not go ahead.
    dialogs.answerNextAlert({ 1 });
    clickRow(QStringLiteral("removeHelper"));
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Remove the Skerrow network helper?"));
    // Cancelled: the helper stays.
    EXPECT_TRUE(tunnel->helperInstalled());
    EXPECT_TRUE(tunnel->server().has_value());

    // quit only calls the quit service.
    clickRow(QStringLiteral("quit"));
    EXPECT_EQ(quits, 1);
}

// --- copying the diagnostics ----------------------------------------------------------------------

TEST_F(SettingsViewTest, CopyConfirmsForThreeSeconds)
{
    // The views' time. The three seconds are measured on it, not on the model clock.
    ManualTimeSource time;
    make();
    selectTab(SettingsTab::App);
    clickRow(QStringLiteral("diagnostics"));
    EXPECT_EQ(clipboard.written(), QStringList { report });
    SettingsRow* copyRow = row(QStringLiteral("diagnostics"));
    EXPECT_EQ(copyRow->title(), QStringLiteral("Copied: Paste It in an Email to Us"));
    // At 2999 ms the confirmation still shows; one more millisecond, 3000 in all, brings back the
    // old title.
    time.advance(2999);
    settleAll();
    EXPECT_EQ(copyRow->title(), QStringLiteral("Copied: Paste It in an Email to Us"));
    time.advance(1);
    settleAll();
    EXPECT_EQ(copyRow->title(), QStringLiteral("Copy Diagnostics"));
}

TEST_F(SettingsViewTest, ASecondCopyDoesNotExtendTheFirstConfirmation)
{
    ManualTimeSource time;
    make();
    selectTab(SettingsTab::App);
    clickRow(QStringLiteral("diagnostics"));
    // A second copy at 2000 ms also reaches the clipboard, yet the title still returns 3000 ms
    // after the first copy and stays plain at 5000.
    time.advance(2000);
    clickRow(QStringLiteral("diagnostics"));
    EXPECT_EQ(clipboard.written().size(), 2);
    time.advance(1000);
    settleAll();
    EXPECT_EQ(row(QStringLiteral("diagnostics"))->title(), QStringLiteral("Copy Diagnostics"));
    time.advance(2000);
    settleAll();
    EXPECT_EQ(row(QStringLiteral("diagnostics"))->title(), QStringLiteral("Copy Diagnostics"));
}

TEST_F(SettingsViewTest, ConfirmationWaitsForTheCopyToFinish)
{
    ManualTimeSource time;
    // The copy waits on the model clock, which this test drives separately from the views' time.
    make({ .slowCopy = true });
    selectTab(SettingsTab::App);
    clickRow(QStringLiteral("diagnostics"));
    EXPECT_TRUE(clipboard.written().isEmpty());
    // Nothing is confirmed while the copy is still waiting.
    EXPECT_EQ(row(QStringLiteral("diagnostics"))->title(), QStringLiteral("Copy Diagnostics"));
    // Advancing the model clock by the copy's 500 ms finishes it, and only then does the
    // confirmation show.
    clock.advance(500ms);
    settleAll();
    EXPECT_EQ(clipboard.written(), QStringList { report });
    EXPECT_EQ(row(QStringLiteral("diagnostics"))->title(), QStringLiteral("Copied: Paste It in an Email to Us"));
}

// One of the ways the App tab's list can go away after Copy Diagnostics is clicked.
struct GoneCase
{
    const char* name;
    // The copy is still on its way (else it finished and the confirmation shows).
    bool duringCopy;
    // The whole page goes (else only the tab changes).
    bool pageGoes;
};

class TabGone : public SettingsViewTest, public testing::WithParamInterface<GoneCase>
{
};

// The App tab's list goes away before the copy finishes or before its confirmation times out, and
// neither event may touch it. A later App tab then shows the plain title.
TEST_P(TabGone, IsNeverTouchedByItsCopy)
{
    const GoneCase& gone = GetParam();
    ManualTimeSource time;
    make({ .slowCopy = true });
    selectTab(SettingsTab::App);
    // QPointer turns null once the list is deleted, which happens during settleAll's deferred
    // deletions.
    QPointer<SettingsList> appList = view->list();
    clickRow(QStringLiteral("diagnostics"));
    if (!gone.duringCopy) {
        clock.advance(500ms);
        settleAll();
        // In the finished cases the old list shows the confirmation before it goes.
        ASSERT_TRUE(appList->diagnosticsCopied());
    }
    if (gone.pageGoes) {
        view.reset();
    } else {
        selectTab(SettingsTab::Server);
    }
    settleAll();
    // Guards the test: if the list were still alive, nothing would be checked.
    ASSERT_TRUE(appList.isNull());

    // Finishes any copy still waiting, then runs the views' time past the three seconds.
    clock.advance(500ms);
    settleAll();
    time.advance(3000);
    settleAll();
    // The copy itself is not lost with the tab.
    EXPECT_EQ(clipboard.written(), QStringList { report });
    // Only when the page stayed open: its new App list starts with the plain title.
    if (view) {
        selectTab(SettingsTab::App);
        EXPECT_EQ(row(QStringLiteral("diagnostics"))->title(), QStringLiteral("Copy Diagnostics"));
    }
}

// Every combination of copy running or finished with tab changed or page closed.
INSTANTIATE_TEST_SUITE_P(Copy, TabGone,
    testing::Values(GoneCase { "TabChangedDuringCopy", true, false },
        GoneCase { "TabChangedWhileCopied", false, false }, GoneCase { "PageClosedDuringCopy", true, true },
        GoneCase { "PageClosedWhileCopied", false, true }),
    [](const auto& info) { return info.param.name; });

// --- in place, and the pictures -------------------------------------------------------------------

TEST_F(SettingsViewTest, RowsAreUpdatedInPlace)
{
    make();
    selectTab(SettingsTab::App);
    SettingsRow* login = row(QStringLiteral("openAtLogin"));
    // Hovering is state that a newly made widget would not have.
    enter(login, login->targetRect().center());
    ASSERT_TRUE(login->isHovering());
    tunnel->setOpenAtLogin(true);
    settleAll();
    // The same widget, still hovered, is now checked, so the change updated the row in place.
    EXPECT_EQ(row(QStringLiteral("openAtLogin")), login);
    EXPECT_TRUE(login->isHovering());
    EXPECT_TRUE(login->isChecked());
}

TEST_F(SettingsViewTest, PicturesOfEachTab)
{
    // A kept managed server, the tunnel on and an update pending, so the pictures show most of the
    // rows.
    make({ .installed = true, .managed = managedServer(true), .updates = true });
    tunnel->setOn(true);
    engine->setCanCheck(true);
    AppcastItem item;
    item.displayVersion = QStringLiteral("2.1");
    engine->delegate->willHandleShowingUpdate(false, item);
    settleAll();
    for (const auto& [tab, name] : { std::pair { SettingsTab::Server, "settings-server" },
             std::pair { SettingsTab::Devices, "settings-devices" }, std::pair { SettingsTab::App, "settings-app" } }) {
        selectTab(tab);
        if (tab == SettingsTab::App) {
            // More is opened and Open at Login checked on the App tab.
            tunnel->setSettingsShowsMore(true);
            tunnel->setOpenAtLogin(true);
            settleAll();
        }
        // Shown again at 320 pixels before each picture.
        show(view.get(), 320);
        // The returned path must name a file that exists.
        const QString path = savePicture(view.get(), QString::fromLatin1(name));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}
