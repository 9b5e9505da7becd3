// The settings page's lines as a function of the models' values: which rows and notes each tab
// shows, in which order, checked, disabled or red, for the states a user meets.
#include "pages/SettingsRows.h"

#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A line as the tables below write it: its name without "settings.", then "+" when checked,
// "-" when disabled and "!" when red.
QString describe(const SettingsItem& item)
{
    // `mid` drops the 9-character "settings." prefix. Markers follow in the order +, -, !, so a
    // line that is checked, disabled and red would read "name+-!".
    QString text = item.name.mid(QStringLiteral("settings.").size());
    if (item.checked) {
        text += QLatin1Char('+');
    }
    if (!item.enabled) {
        text += QLatin1Char('-');
    }
    if (item.red) {
        text += QLatin1Char('!');
    }
    return text;
}

// Joined with single spaces to match the tables' `lines` strings.
QString describe(const QList<SettingsItem>& items)
{
    QStringList names;
    for (const SettingsItem& item : items) {
        names.append(describe(item));
    }
    return names.join(QLatin1Char(' '));
}

// One table row. `name` becomes the test's name suffix through the instantiations' last lambda,
// and `lines` is the expected describe() of everything build() returns for `tab` and `state`.
struct RowsCase
{
    const char* name;
    SettingsTab tab;
    SettingsState state;
    const char* lines;
};

// Starts from a default SettingsState, so each case sets only the flags it is about.
SettingsState with(std::function<void(SettingsState&)> change)
{
    SettingsState state;
    change(state);
    return state;
}

class Rows : public testing::TestWithParam<RowsCase>
{
};

// Compares all lines at once, so a wrong order, a wrong marker, or an extra or missing line each
// fails the case.
TEST_P(Rows, ShowTheLinesOfTheirState)
{
    const RowsCase& row = GetParam();
    EXPECT_EQ(describe(SettingsRows::build(row.tab, row.state)), QString::fromUtf8(row.lines));
}

// On Server, installed swaps setUpServer for setUpNewServer (or for replaceServer when managed)
// and importProfile for changeProfile. isOn puts fastestProtocol first, even without an installed
// server, as InterviewingOn shows. Interviewing drops setUpServer. An open setup keeps only
// fastestProtocol and the note, even when the server is managed and installed. keepServer shows
// with canKeep or kept, and when kept it is checked and followed by keptNote.
INSTANTIATE_TEST_SUITE_P(Server, Rows,
    testing::Values(RowsCase { "Nothing", SettingsTab::Server, {}, "setUpServer importProfile" },
        RowsCase { "ImportedOn", SettingsTab::Server, with([](auto& s) { s.isOn = s.installed = true; }),
            "fastestProtocol setUpNewServer changeProfile" },
        RowsCase { "ImportedOff", SettingsTab::Server, with([](auto& s) { s.installed = true; }),
            "setUpNewServer changeProfile" },
        RowsCase { "SetupOpenOn", SettingsTab::Server,
            with([](auto& s) { s.isOn = s.setupOpen = s.installed = s.managed = s.canKeep = true; }),
            "fastestProtocol setupOpenNote" },
        RowsCase { "SetupOpenOff", SettingsTab::Server, with([](auto& s) { s.setupOpen = true; }), "setupOpenNote" },
        RowsCase { "Interviewing", SettingsTab::Server, with([](auto& s) { s.interviewing = true; }), "importProfile" },
        RowsCase { "InterviewingOn", SettingsTab::Server, with([](auto& s) { s.interviewing = s.isOn = true; }),
            "fastestProtocol importProfile" },
        RowsCase { "ManagedNotInstalled", SettingsTab::Server, with([](auto& s) { s.managed = s.canKeep = true; }),
            "replaceServer keepServer importProfile" },
        RowsCase { "KeptNotInstalled", SettingsTab::Server,
            with([](auto& s) { s.managed = s.canKeep = s.kept = true; }),
            "replaceServer keepServer+ keptNote importProfile" },
        RowsCase { "ManagedInstalledOn", SettingsTab::Server,
            with([](auto& s) { s.managed = s.canKeep = s.installed = s.isOn = true; }),
            "fastestProtocol replaceServer keepServer changeProfile" },
        RowsCase { "ManagedCannotKeep", SettingsTab::Server, with([](auto& s) { s.managed = s.installed = true; }),
            "replaceServer changeProfile" },
        RowsCase { "KeptCannotKeep", SettingsTab::Server,
            with([](auto& s) { s.managed = s.kept = s.installed = true; }),
            "replaceServer keepServer+ keptNote changeProfile" },
        // A kept flag without a managed server means nothing.
        RowsCase { "KeptWithoutManaged", SettingsTab::Server, with([](auto& s) { s.kept = s.installed = true; }),
            "setUpNewServer changeProfile" }),
    [](const auto& info) { return info.param.name; });

// On Devices, scanFromIPhone shows in both cases without an open setup, and addIPhone joins it
// first once a server is installed; an open setup leaves only its note.
INSTANTIATE_TEST_SUITE_P(Devices, Rows,
    testing::Values(RowsCase { "Nothing", SettingsTab::Devices, {}, "scanFromIPhone" },
        RowsCase {
            "Installed", SettingsTab::Devices, with([](auto& s) { s.installed = true; }), "addIPhone scanFromIPhone" },
        RowsCase { "SetupOpen", SettingsTab::Devices, with([](auto& s) { s.setupOpen = s.installed = true; }),
            "setupOpenNote" }),
    [](const auto& info) { return info.param.name; });

// On App, help, openAtLogin, diagnostics, more, divider and quit appear in every case. updates
// goes after help only with updatesEnabled, and is disabled until canCheckForUpdates. showsMore
// adds acknowledgements after more, then a red removeHelper only when the helper is installed and
// no setup is open; helperInstalled alone adds nothing.
INSTANTIATE_TEST_SUITE_P(App, Rows,
    testing::Values(RowsCase { "Plain", SettingsTab::App, {}, "help openAtLogin diagnostics more divider quit" },
        RowsCase { "UpdatesReady", SettingsTab::App,
            with([](auto& s) { s.updatesEnabled = s.canCheckForUpdates = true; }),
            "help updates openAtLogin diagnostics more divider quit" },
        RowsCase { "UpdatesBusy", SettingsTab::App, with([](auto& s) { s.updatesEnabled = true; }),
            "help updates- openAtLogin diagnostics more divider quit" },
        // Without an updater the pending version has no row to show in.
        RowsCase { "UpdatesOff", SettingsTab::App, with([](auto& s) { s.pendingUpdate = QStringLiteral("2.1"); }),
            "help openAtLogin diagnostics more divider quit" },
        RowsCase { "OpenAtLogin", SettingsTab::App, with([](auto& s) { s.openAtLogin = true; }),
            "help openAtLogin+ diagnostics more divider quit" },
        RowsCase { "MoreWithHelper", SettingsTab::App, with([](auto& s) { s.showsMore = s.helperInstalled = true; }),
            "help openAtLogin diagnostics more acknowledgements removeHelper! divider quit" },
        RowsCase { "MoreWithoutHelper", SettingsTab::App, with([](auto& s) { s.showsMore = true; }),
            "help openAtLogin diagnostics more acknowledgements divider quit" },
        RowsCase { "MoreWhileSettingUp", SettingsTab::App,
            with([](auto& s) { s.showsMore = s.helperInstalled = s.setupOpen = true; }),
            "help openAtLogin diagnostics more acknowledgements divider quit" },
        RowsCase { "HelperWithoutMore", SettingsTab::App, with([](auto& s) { s.helperInstalled = true; }),
            "help openAtLogin diagnostics more divider quit" }),
    [](const auto& info) { return info.param.name; });

// Returns a pointer into `items`, valid only while that list lives; the first line with the name
// wins.
const SettingsItem* find(const QList<SettingsItem>& items, const QString& name)
{
    for (const SettingsItem& item : items) {
        if (item.name == QStringLiteral("settings.") + name) {
            return &item;
        }
    }
    return nullptr;
}

// Copies the text out before the built list goes away. "<missing>" makes an absent line fail as a
// readable mismatch rather than as a null dereference.
QString title(SettingsTab tab, const SettingsState& state, const QString& name)
{
    const auto items = SettingsRows::build(tab, state);
    const SettingsItem* item = find(items, name);
    return item ? item->text : QStringLiteral("<missing>");
}

} // namespace

// Titles change with the state while the row's name stays the same: updates, diagnostics and more
// each have two titles.
TEST(SettingsRows, TitlesFollowTheState)
{
    SettingsState state;
    // updatesEnabled alone is enough for the updates row to exist, so its title can be checked.
    state.updatesEnabled = true;
    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("updates")), QStringLiteral("Check for Updates…"));
    state.pendingUpdate = QStringLiteral("2.1 <b>beta</b>");
    // The feed's version as it is: the row shows plain text.
    EXPECT_EQ(
        title(SettingsTab::App, state, QStringLiteral("updates")), QStringLiteral("Install Update 2.1 <b>beta</b>…"));

    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("diagnostics")), QStringLiteral("Copy Diagnostics"));
    state.diagnosticsCopied = true;
    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("diagnostics")),
        QStringLiteral("Copied: Paste It in an Email to Us"));

    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("more")), QStringLiteral("More"));
    state.showsMore = true;
    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("more")), QStringLiteral("Less"));
    EXPECT_EQ(title(SettingsTab::App, state, QStringLiteral("quit")), QStringLiteral("Quit Skerrow"));

    // keptNote needs only managed and kept; canKeep is not set here.
    state.managed = state.kept = true;
    EXPECT_EQ(title(SettingsTab::Server, state, QStringLiteral("keptNote")),
        QStringLiteral("Skerrow won't delete it when you replace it or switch to another server: it stays at Vultr "
                       "until you delete it there."));
    // The note's text is taken from the Devices tab, where an open setup leaves only the note.
    state.setupOpen = true;
    EXPECT_EQ(title(SettingsTab::Devices, state, QStringLiteral("setupOpenNote")),
        QStringLiteral("Not available while a server is being set up."));
}

TEST(SettingsRows, EveryRowHasItsSymbolAndAction)
{
    struct Expected
    {
        const char* name;
        const char* icon;
        const char* title;
        SettingsAction action;
    };
    const Expected rows[] = {
        { "fastestProtocol", "bolt", "Switch to the Fastest Protocol", SettingsAction::SwitchToFastestProtocol },
        { "replaceServer", "arrow.left.arrow.right", "Replace Server…", SettingsAction::ReplaceServer },
        { "keepServer", "lock", "Keep This Server", SettingsAction::ToggleKeep },
        { "setUpNewServer", "server.rack", "Set Up New Server…", SettingsAction::SetUpNewServer },
        { "changeProfile", "doc.text", "Change Server Profile…", SettingsAction::ChangeProfile },
        { "setUpServer", "server.rack", "Set Up Server…", SettingsAction::SetUpServer },
        { "importProfile", "doc.text", "Import Server Profile…", SettingsAction::ImportProfile },
        { "addIPhone", "qrcode", "Add iPhone…", SettingsAction::AddIPhone },
        { "scanFromIPhone", "qrcode.viewfinder", "Scan from iPhone…", SettingsAction::ScanFromIPhone },
        { "help", "questionmark.circle", "Help…", SettingsAction::Help },
        { "updates", "arrow.down.circle", "Check for Updates…", SettingsAction::CheckForUpdates },
        { "openAtLogin", "power", "Open at Login", SettingsAction::ToggleOpenAtLogin },
        { "diagnostics", "waveform.path.ecg", "Copy Diagnostics", SettingsAction::CopyDiagnostics },
        { "more", "ellipsis", "More", SettingsAction::ToggleMore },
        { "acknowledgements", "doc.plaintext", "Acknowledgements…", SettingsAction::Acknowledgements },
        { "removeHelper", "trash", "Remove Network Helper…", SettingsAction::RemoveHelper },
        { "quit", "xmark", "Quit Skerrow", SettingsAction::Quit },
    };
    // Two states that between them show every row.
    SettingsState built;
    // `built` fills the Server tab with fastestProtocol, replaceServer, keepServer and
    // changeProfile, and the Devices tab with both of its rows.
    built.isOn = built.managed = built.canKeep = built.installed = true;
    // `bare` gives setUpServer and importProfile. On App it also gives the updates row, plus
    // acknowledgements and removeHelper through showsMore and helperInstalled.
    SettingsState bare;
    bare.installed = false;
    bare.updatesEnabled = bare.showsMore = bare.helperInstalled = true;
    QList<SettingsItem> all;
    // Each state is built for every tab in allSettingsTabs, and all the lines go into one list.
    for (const SettingsState& state : { built, bare }) {
        for (const SettingsTab tab : allSettingsTabs) {
            all += SettingsRows::build(tab, state);
        }
    }
    // Installed without a managed server is the only state here that shows setUpNewServer.
    SettingsState imported;
    imported.installed = true;
    all += SettingsRows::build(SettingsTab::Server, imported);

    for (const Expected& expected : rows) {
        SCOPED_TRACE(expected.name);
        // find takes the first line of that name, so a row shown by several states is checked as
        // the first state built it. The updates row from `bare` is disabled, which this test does
        // not look at.
        const SettingsItem* item = find(all, QString::fromUtf8(expected.name));
        ASSERT_NE(item, nullptr);
        // Every name in the table must be a row with an action, not a note or a divider.
        EXPECT_EQ(item->kind, SettingsItem::Kind::Row);
        EXPECT_EQ(item->icon, QString::fromUtf8(expected.icon));
        EXPECT_EQ(item->text, QString::fromUtf8(expected.title));
        EXPECT_EQ(item->action, expected.action);
    }
}

TEST(SettingsRows, TabsShowTheirSymbols)
{
    // Each tab's symbol name is fixed, whatever the state.
    EXPECT_EQ(SettingsRows::symbol(SettingsTab::Server), QStringLiteral("server.rack"));
    EXPECT_EQ(SettingsRows::symbol(SettingsTab::Devices), QStringLiteral("laptopcomputer.and.iphone"));
    EXPECT_EQ(SettingsRows::symbol(SettingsTab::App), QStringLiteral("slider.horizontal.3"));
}
