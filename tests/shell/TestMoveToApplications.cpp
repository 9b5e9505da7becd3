/*
 * Tests the flow that offers to move a downloaded copy into an Applications folder, with the
 * alerts and the desktop replaced by recorders. ScriptedDialogs answers each alert from a queue
 * and keeps it; RecordingDesktop logs each request in order and really moves trashed items aside.
 * Each test builds a source bundle at build 5, snapshots it, runs the flow once or twice and then
 * compares the alerts shown, the desktop log, the bundles on disk and the don't-ask setting.
 */
#include "fakes/TestBundle.h"
#include "platform/Dialogs.h"
#include "platform/InstallError.h"
#include "platform/Settings.h"
#include "shell/MoveToApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small stand-in for the alerts: answers from a script (the first button when it runs out)
// and keeps every alert it was shown.
class ScriptedDialogs : public Dialogs
{
public:
    // Every alert is recorded before it is answered; with no scripted answer left it returns
    // button 0 unticked, so tests that script nothing take "Move to Applications" or "Open That
    // Copy".
    Answer alert(const Alert& alert) override
    {
        shown.append(alert);
        return answers.isEmpty() ? Answer { 0, false } : answers.takeFirst();
    }
    // No test here needs a file picked, so this always answers with nothing.
    std::optional<QString> chooseFile(const QString&, const QString&) override { return std::nullopt; }

    QList<Alert> shown;
    // Answers are taken front first, one per alert; button 1 is "Not Now" and -1 stands for a
    // closed alert.
    QList<Answer> answers;
};

// Records what the move asks of the desktop, in order; the trash keeps what it takes.
class RecordingDesktop : public MoveToApplications::Desktop
{
public:
    void activate() override { log.append(QStringLiteral("activate")); }
    // The return value lets a test make starting a copy fail, which sends the flow to its reveal
    // path.
    bool launch(const QString& bundle) override
    {
        log.append(QStringLiteral("launch ") + bundle);
        return launchWorks;
    }
    void reveal(const QString& path) override { log.append(QStringLiteral("reveal ") + path); }
    void openFolder(const QString& folder) override { log.append(QStringLiteral("openFolder ") + folder); }
    void quitOtherCopies() override { log.append(QStringLiteral("quitOtherCopies")); }
    // The log keeps only the file name, so a test can match the ".Skerrow.replaced-" backup prefix
    // without its folder; the item is renamed to the log's size after appending, so the third
    // entry goes to "trash/3" and no two trashed items clash.
    bool trash(const QString& path) override
    {
        log.append(QStringLiteral("trash ") + QFileInfo(path).fileName());
        QDir().mkpath(trashFolder);
        return QFile::rename(path, trashFolder + QLatin1Char('/') + QString::number(log.size()));
    }

    QStringList log;
    bool launchWorks = true;
    QString trashFolder;
};

class MoveToApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(system));
        // Build 5 is the line tests cross: an existing copy at 5 or above is offered instead, one
        // below 5 or without a number is replaced.
        ASSERT_TRUE(TestBundle::make(source, { .buildNumber = 5, .marker = QStringLiteral("downloaded") }));
        // Taken before any run, so later comparisons show the source either untouched or moved
        // across intact.
        sourceSnapshot = TestBundle::snapshot(source);
        desktop.trashFolder = root.filePath(QStringLiteral("trash"));
    }

    // The folders are given system first, then user; release false makes the flow skip the offer,
    // and a test passes a throwing replace to make the move fail.
    MoveToApplications flow(const QString& bundle, bool release = true, InstallLocation::Replace replace = {})
    {
        return MoveToApplications(
            { bundle, release, { system, user }, std::move(replace) }, settings, dialogs, desktop);
    }

    bool run() { return flow(source).run(); }

    // An alert with more than one button must carry the "Don't ask again" box; a single-button
    // alert must carry none.
    void expectAlert(int index, const QString& title, const QString& text, const QStringList& buttons)
    {
        ASSERT_GT(dialogs.shown.size(), index);
        const Dialogs::Alert& alert = dialogs.shown[index];
        EXPECT_EQ(alert.title, title);
        EXPECT_EQ(alert.text, text);
        EXPECT_EQ(alert.buttons, buttons);
        if (buttons.size() > 1) {
            EXPECT_EQ(alert.suppressionText, QStringLiteral("Don't ask again"));
        } else {
            EXPECT_FALSE(alert.suppressionText);
        }
    }

    void expectMoveOffer(int index = 0)
    {
        expectAlert(index, QStringLiteral("Move Skerrow to your Applications folder?"),
            QStringLiteral("Skerrow needs to be in Applications to update itself and open at login."),
            { QStringLiteral("Move to Applications"), QStringLiteral("Not Now") });
    }

    void expectOpenExistingOffer(int index = 0)
    {
        expectAlert(index, QStringLiteral("Skerrow is already in your Applications folder"),
            QStringLiteral("That copy is this version or newer. Open it instead of this one."),
            { QStringLiteral("Open That Copy"), QStringLiteral("Not Now") });
    }

    void expectCouldNotOpen(int index)
    {
        expectAlert(index, QStringLiteral("Skerrow couldn't open from Applications"),
            QStringLiteral("Open it from your Applications folder."), { QStringLiteral("OK") });
    }

    QTemporaryDir root;
    const QString system = root.filePath(QStringLiteral("Applications"));
    const QString user = root.filePath(QStringLiteral("home/Applications"));
    const QString source = root.filePath(QStringLiteral("Downloads/Skerrow"));
    QMap<QString, QString> sourceSnapshot;
    Settings settings { root.filePath(QStringLiteral("settings.ini")) };
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
};

// Not a release build: run returns false before any alert or desktop call.
TEST_F(MoveToApplicationsTest, OnlyAReleaseAsks)
{
    EXPECT_FALSE(flow(source, false).run());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(desktop.log.isEmpty());
}

// A symbolic link and a ".." path still count as being in the Applications folder, so the location
// is compared after resolving it.
TEST_F(MoveToApplicationsTest, NoOfferFromAnApplicationsFolder)
{
    const QString viaLink = root.filePath(QStringLiteral("AppsLink"));
    ASSERT_TRUE(QFile::link(system, viaLink));
    for (const QString& folder : { system, user, viaLink, system + QStringLiteral("/../Applications") }) {
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_FALSE(flow(folder + QStringLiteral("/Skerrow")).run()) << folder.toStdString();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(desktop.log.isEmpty());
}

TEST_F(MoveToApplicationsTest, NotNowLeavesEverythingAsItIs)
{
    // Not Now only brings the application forward: the source stays, the system folder stays empty
    // and no don't-ask value is written.
    dialogs.answers = { { 1, false } };
    EXPECT_FALSE(run());
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectMoveOffer();
    EXPECT_EQ(desktop.log, QStringList { QStringLiteral("activate") });
    EXPECT_EQ(TestBundle::snapshot(source), sourceSnapshot);
    EXPECT_TRUE(QDir(system).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(settings.contains(MoveToApplications::dontAskKey));
}

TEST_F(MoveToApplicationsTest, ClosingTheAlertIsNotNow)
{
    dialogs.answers = { { -1, false } };
    EXPECT_FALSE(run());
    EXPECT_EQ(desktop.log, QStringList { QStringLiteral("activate") });
}

// The source is trashed only after the moved copy launched, so a failed launch never leaves no
// copy at all.
TEST_F(MoveToApplicationsTest, MoveQuitsOtherCopiesStartsTheMovedOneAndOnlyThenTrashesTheSource)
{
    EXPECT_TRUE(run());
    expectMoveOffer();
    EXPECT_EQ(dialogs.shown.size(), 1);
    const QString moved = system + QStringLiteral("/Skerrow");
    EXPECT_EQ(desktop.log,
        (QStringList { QStringLiteral("activate"), QStringLiteral("quitOtherCopies"), QStringLiteral("launch ") + moved,
            QStringLiteral("trash Skerrow") }));
    EXPECT_EQ(TestBundle::snapshot(moved), sourceSnapshot);
    EXPECT_FALSE(QFileInfo::exists(source));
}

// When the moved copy won't start, a second alert follows, the moved copy is revealed and the
// source is not trashed.
TEST_F(MoveToApplicationsTest, AMovedCopyThatCannotStartLeavesThisCopyWhereItIs)
{
    desktop.launchWorks = false;
    EXPECT_FALSE(run());
    const QString moved = system + QStringLiteral("/Skerrow");
    expectMoveOffer();
    expectCouldNotOpen(1);
    EXPECT_EQ(desktop.log,
        (QStringList { QStringLiteral("activate"), QStringLiteral("quitOtherCopies"), QStringLiteral("launch ") + moved,
            QStringLiteral("reveal ") + moved }));
    EXPECT_EQ(TestBundle::snapshot(source), sourceSnapshot);
}

// With the system folder gone, the user's folder is created and the bundle moved there.
TEST_F(MoveToApplicationsTest, WithoutASystemFolderTheUsersIsMadeAndUsed)
{
    ASSERT_TRUE(QDir(system).removeRecursively());
    EXPECT_TRUE(run());
    EXPECT_EQ(TestBundle::snapshot(user + QStringLiteral("/Skerrow")), sourceSnapshot);
}

// An existing copy at build 5 equals the source, so it is opened instead; no other copies are quit
// and neither bundle changes.
TEST_F(MoveToApplicationsTest, ACopyAtLeastAsNewIsOfferedInstead)
{
    const QString existing = system + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(existing, { .buildNumber = 5, .marker = QStringLiteral("installed") }));
    const auto existingSnapshot = TestBundle::snapshot(existing);
    EXPECT_TRUE(run());
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectOpenExistingOffer();
    EXPECT_EQ(desktop.log, (QStringList { QStringLiteral("activate"), QStringLiteral("launch ") + existing }));
    EXPECT_EQ(TestBundle::snapshot(existing), existingSnapshot);
    EXPECT_EQ(TestBundle::snapshot(source), sourceSnapshot);
}

// Not Now to the existing copy ends the run: no move offer follows as a second alert.
TEST_F(MoveToApplicationsTest, NotNowToTheExistingCopyOffersNoMove)
{
    ASSERT_TRUE(TestBundle::make(user + QStringLiteral("/Skerrow"), { .buildNumber = 6 }));
    dialogs.answers = { { 1, false } };
    EXPECT_FALSE(run());
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectOpenExistingOffer();
    EXPECT_EQ(desktop.log, QStringList { QStringLiteral("activate") });
}

TEST_F(MoveToApplicationsTest, AnExistingCopyThatDoesNotOpenIsRevealed)
{
    const QString existing = system + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(existing, { .buildNumber = 9 }));
    desktop.launchWorks = false;
    EXPECT_FALSE(run());
    expectOpenExistingOffer();
    expectCouldNotOpen(1);
    EXPECT_EQ(desktop.log,
        (QStringList {
            QStringLiteral("activate"), QStringLiteral("launch ") + existing, QStringLiteral("reveal ") + existing }));
}

// The source has no build number, so it counts as 0 and an existing build 1 is at least as new.
TEST_F(MoveToApplicationsTest, AnUnknownOwnVersionCountsAsZero)
{
    const QString unknown = root.filePath(QStringLiteral("Other/Skerrow"));
    ASSERT_TRUE(TestBundle::make(unknown, { .buildNumber = std::nullopt }));
    ASSERT_TRUE(TestBundle::make(system + QStringLiteral("/Skerrow"), { .buildNumber = 1 }));
    dialogs.answers = { { 1, false } };
    EXPECT_FALSE(flow(unknown).run());
    expectOpenExistingOffer();
}

struct OlderRow
{
    const char* name;
    std::optional<qint64> existingVersion;
    bool inUserFolder;
};

class OlderCopy : public MoveToApplicationsTest, public ::testing::WithParamInterface<OlderRow>
{
};

// Expected log: activate, quitOtherCopies, trash of the renamed old copy, launch, trash of the
// source; afterwards the folder holds only the new bundle.
TEST_P(OlderCopy, IsReplacedInItsOwnFolderAndItsBackupTrashed)
{
    const QString folder = GetParam().inUserFolder ? user : system;
    const QString existing = folder + QStringLiteral("/Skerrow");
    ASSERT_TRUE(
        TestBundle::make(existing, { .buildNumber = GetParam().existingVersion, .marker = QStringLiteral("old") }));
    EXPECT_TRUE(run());
    expectMoveOffer();
    EXPECT_EQ(TestBundle::snapshot(existing), sourceSnapshot);
    ASSERT_EQ(desktop.log.size(), 5);
    EXPECT_TRUE(desktop.log[2].startsWith(QStringLiteral("trash .Skerrow.replaced-"))) << desktop.log[2].toStdString();
    EXPECT_EQ(desktop.log[3], QStringLiteral("launch ") + existing);
    EXPECT_EQ(desktop.log[4], QStringLiteral("trash Skerrow"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Skerrow") });
}

// The unknownVersion row gives the existing copy no build number, so it counts as 0 and is older
// than the source's 5.
INSTANTIATE_TEST_SUITE_P(Rows, OlderCopy,
    ::testing::Values(OlderRow { "olderInSystemFolder", 4, false }, OlderRow { "olderInUserFolder", 4, true },
        OlderRow { "unknownVersion", std::nullopt, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The replace step throws InstallError; the flow shows its own alert, opens the system folder,
// launches and trashes nothing, and both bundles keep their contents.
TEST_F(MoveToApplicationsTest, AFailedMoveSaysSoOpensTheFolderAndChangesNothing)
{
    const QString existing = system + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(existing, { .buildNumber = 1, .marker = QStringLiteral("old") }));
    const auto existingSnapshot = TestBundle::snapshot(existing);
    const auto failing = [](const QString&, const QString&, const QString&) {
        throw InstallError(QStringLiteral("Couldn't replace it."));
    };
    EXPECT_FALSE(flow(source, true, failing).run());
    expectMoveOffer();
    expectAlert(1, QStringLiteral("Couldn't move Skerrow"),
        QStringLiteral("Drag Skerrow into your Applications folder yourself, then open it from there."),
        { QStringLiteral("OK") });
    EXPECT_EQ(desktop.log,
        (QStringList {
            QStringLiteral("activate"), QStringLiteral("quitOtherCopies"), QStringLiteral("openFolder ") + system }));
    EXPECT_EQ(TestBundle::snapshot(existing), existingSnapshot);
    EXPECT_EQ(TestBundle::snapshot(source), sourceSnapshot);
    EXPECT_EQ(QDir(system).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Skerrow") });
}

struct DontAskRow
{
    const char* name;
    bool existingCopy;
    int button;
};

class DontAskAgain : public MoveToApplicationsTest, public ::testing::WithParamInterface<DontAskRow>
{
};

// A ticked box with either button, on either offer, writes the key, and the next run returns false
// without an alert or any desktop call, not even activate.
TEST_P(DontAskAgain, TickedWithEitherButtonEndsTheOffer)
{
    if (GetParam().existingCopy) {
        ASSERT_TRUE(TestBundle::make(system + QStringLiteral("/Skerrow"), { .buildNumber = 5 }));
    }
    dialogs.answers = { { GetParam().button, true } };
    run();
    EXPECT_TRUE(settings.boolean(MoveToApplications::dontAskKey));

    // A move trashes the source, so it is remade to give the second run a copy to consider.
    if (!QFileInfo::exists(source)) {
        ASSERT_TRUE(TestBundle::make(source, { .buildNumber = 5 }));
    }
    dialogs.shown.clear();
    desktop.log.clear();
    EXPECT_FALSE(run());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(desktop.log.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, DontAskAgain,
    ::testing::Values(DontAskRow { "moveThenTicked", false, 0 }, DontAskRow { "notNowThenTicked", false, 1 },
        DontAskRow { "openExistingTicked", true, 0 }, DontAskRow { "notNowToExistingTicked", true, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// Without the box ticked, each run asks again: two runs, two alerts.
TEST_F(MoveToApplicationsTest, AnUntickedBoxAsksAgainNextTime)
{
    dialogs.answers = { { 1, false }, { 1, false } };
    EXPECT_FALSE(run());
    EXPECT_FALSE(run());
    EXPECT_EQ(dialogs.shown.size(), 2);
}

} // namespace
