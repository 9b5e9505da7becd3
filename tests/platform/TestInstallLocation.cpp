/*
 * Checks the InstallLocation functions that tell where a bundle sits, choose between moving it and
 * opening an existing copy, read its build number, pick a target folder, and copy a bundle into
 * that folder, replacing an older copy by way of a backup. Each fixture test starts from a fresh
 * temporary root holding an Applications folder and a new source bundle with build number 2 and
 * marker "new". Trash callbacks come from RecordingTrash, so a test can check which paths were
 * trashed, in what order, and with what contents. A Replace function can be passed to move to
 * drive its failure path.
 */
#include "fakes/TestBundle.h"
#include "platform/InstallError.h"
#include "platform/InstallLocation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace InstallLocation;

namespace {

// Lists hidden and system entries too, but not . and .., sorted by name, so dot-prefixed temporary
// folders left in a folder show up in the comparisons.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A trash that keeps what it is given in a folder of its own, and remembers the order.
struct RecordingTrash
{
    // Set in SetUp, but only created the first time something is trashed, so a test that trashes
    // nothing leaves no folder behind.
    QString folder;
    QStringList taken;

    Trash function()
    {
        // The lambda captures this, so the RecordingTrash must outlive every call of the returned
        // function.
        return [this](const QString& path) {
            taken.append(path);
            QDir().mkpath(folder);
            // Each item is renamed to its position in taken: the first trashed path ends up at
            // folder/1, the second at folder/2. A failed rename is reported to the caller as a
            // failed trash.
            return QFile::rename(path, folder + QLatin1Char('/') + QString::number(taken.size()));
        };
    }
};

class InstallLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test ever works on a
        // half-built fixture.
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(apps));
        // The source is build 2, so a copy made with build 1 counts as older in the replace tests.
        ASSERT_TRUE(TestBundle::make(source, { .buildNumber = 2, .marker = QStringLiteral("new") }));
        trash.folder = root.filePath(QStringLiteral("trash"));
    }

    // Declared before apps and source because those members are initialized from it in declaration
    // order.
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("Applications"));
    const QString source = root.filePath(QStringLiteral("Downloads/Skerrow"));
    RecordingTrash trash;
};

TEST_F(InstallLocationTest, ApplicationsFolderIsKnownByIdentity)
{
    const QString other = root.filePath(QStringLiteral("UserApplications"));
    ASSERT_TRUE(QDir().mkpath(other));
    // The first folder listed does not exist, so location has to pass over folders it cannot
    // resolve rather than fail on them.
    const QStringList folders { root.filePath(QStringLiteral("missing")), apps, other };
    EXPECT_EQ(location(apps + QStringLiteral("/Skerrow"), folders), Where::Applications);
    EXPECT_EQ(location(other + QStringLiteral("/Skerrow"), folders), Where::Applications);
    // A path with .., a doubled slash and a trailing slash still has to resolve to the same
    // folder.
    EXPECT_EQ(location(root.filePath(QStringLiteral("Applications/../Applications//Skerrow/")), folders),
        Where::Applications);
    ASSERT_TRUE(QFile::link(apps, root.filePath(QStringLiteral("AppsLink"))));
    EXPECT_EQ(location(root.filePath(QStringLiteral("AppsLink/Skerrow")), folders), Where::Applications);
    EXPECT_EQ(location(source, folders), Where::Elsewhere);
    // A folder of the same name elsewhere is not an Applications folder.
    EXPECT_EQ(location(root.filePath(QStringLiteral("x/Applications/Skerrow")), { apps }), Where::Elsewhere);
}

TEST_F(InstallLocationTest, RemovableMediaIsADiskImage)
{
    if (!QFileInfo(QStringLiteral("/media")).isDir() || !QFileInfo(QStringLiteral("/media")).isWritable()) {
        GTEST_SKIP() << "/media is not a folder we may write to";
    }
    QTemporaryDir medium(QStringLiteral("/media/skerrow-test-XXXXXX"));
    ASSERT_TRUE(medium.isValid());
    // The Skerrow path does not exist yet at this point, so being under the medium is enough for
    // DiskImage.
    EXPECT_EQ(location(medium.filePath(QStringLiteral("Skerrow")), { apps }), Where::DiskImage);
    // Reached through a link from elsewhere, it is still on the medium.
    ASSERT_TRUE(QDir().mkpath(medium.filePath(QStringLiteral("Skerrow"))));
    ASSERT_TRUE(QFile::link(medium.filePath(QStringLiteral("Skerrow")), root.filePath(QStringLiteral("Mounted"))));
    EXPECT_EQ(location(root.filePath(QStringLiteral("Mounted")), { apps }), Where::DiskImage);
}

struct DecideRow
{
    const char* name;
    // A build number, where nullopt means it could not be read.
    std::optional<qint64> ours;
    std::optional<qint64> existing;
    Decision expected;
};

class Decide : public ::testing::TestWithParam<DecideRow>
{
};

TEST_P(Decide, OpensACopyThatIsAtLeastAsNew)
{
    EXPECT_EQ(decide(GetParam().ours, GetParam().existing), GetParam().expected);
}

// Known numbers: an existing copy at least as new as ours (5 against 5 or 6) is opened and an
// older one (4) is replaced. The last three rows fix the unknown cases: with our build unknown, an
// existing build of 1 is opened but one of -1 is not, and when both are unknown the bundle moves.
INSTANTIATE_TEST_SUITE_P(Rows, Decide,
    ::testing::Values(DecideRow { "sameVersion", 5, 5, Decision::OpenExisting },
        DecideRow { "existingNewer", 5, 6, Decision::OpenExisting },
        DecideRow { "existingOlder", 5, 4, Decision::Move },
        DecideRow { "existingUnknown", 5, std::nullopt, Decision::Move },
        DecideRow { "oursUnknown", std::nullopt, 1, Decision::OpenExisting },
        DecideRow { "oursUnknownExistingNegative", std::nullopt, -1, Decision::Move },
        DecideRow { "bothUnknown", std::nullopt, std::nullopt, Decision::Move }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallLocationTest, VersionComesFromTheIdentityFile)
{
    EXPECT_EQ(bundleVersion(source), 2);
    // A path with no bundle gives nullopt rather than an error.
    EXPECT_EQ(bundleVersion(root.filePath(QStringLiteral("nothing"))), std::nullopt);
    // A buildNumber written as the string "1.2" is not an integer, so the version is unknown.
    ASSERT_TRUE(TestFiles::write(source + QStringLiteral("/share/skerrow/bundle.json"), R"({"buildNumber": "1.2"})"));
    EXPECT_EQ(bundleVersion(source), std::nullopt);
}

TEST_F(InstallLocationTest, TargetIsTheSystemFolderOrTheUsersMadeOnDemand)
{
    // An existing system folder wins even though a user folder is also named.
    EXPECT_EQ(targetFolder(apps, root.filePath(QStringLiteral("home/Applications"))), apps);
    const QString user = root.filePath(QStringLiteral("home/Applications"));
    // With no system folder the user folder is used, and it is created on the spot, as the next
    // line checks.
    EXPECT_EQ(targetFolder(root.filePath(QStringLiteral("noSystemFolder")), user), user);
    EXPECT_TRUE(QFileInfo(user).isDir());
}

TEST_F(InstallLocationTest, MoveCopiesTheBundleExactlyAndLeavesTheSource)
{
    // Taken before the move so that the copy and the source that stays behind can both be compared
    // with it.
    const auto before = TestBundle::snapshot(source);
    const QString moved = move(source, apps, trash.function());
    EXPECT_EQ(moved, apps + QStringLiteral("/Skerrow"));
    // Links stay links, modes stay as they were (the program executable, the private file 0600).
    EXPECT_EQ(TestBundle::snapshot(moved), before);
    EXPECT_EQ(TestBundle::snapshot(moved).value(QStringLiteral("lib/libskerrow.so")),
        QStringLiteral("link -> libskerrow.so.1"));
    EXPECT_EQ(TestFiles::mode(moved + QStringLiteral("/bin/skerrow")), 0755u);
    EXPECT_EQ(TestFiles::mode(moved + QStringLiteral("/share/skerrow/private.txt")), 0600u);
    EXPECT_EQ(TestBundle::snapshot(source), before);
    // Only the bundle is left in the target, with no temporary folder beside it.
    EXPECT_EQ(entries(apps), QStringList { QStringLiteral("Skerrow") });
    // Nothing existed at the target, so nothing is trashed.
    EXPECT_TRUE(trash.taken.isEmpty());
}

TEST_F(InstallLocationTest, MoveClearsLeftoversOfThisBundleOnly)
{
    // Leftovers of this bundle are cleared whether they are folders or plain files.
    ASSERT_TRUE(TestFiles::write(apps + QStringLiteral("/.Skerrow.moving-OLD/bin/skerrow"), "old"));
    ASSERT_TRUE(TestFiles::write(apps + QStringLiteral("/.Skerrow.replaced-OLD"), "old"));
    ASSERT_TRUE(TestFiles::write(apps + QStringLiteral("/.Skerrow.update-OLD/archive"), "old"));
    // The prefix has to match the bundle name exactly, so .SkerrowX leftovers belong to someone
    // else and stay.
    ASSERT_TRUE(TestFiles::write(apps + QStringLiteral("/.SkerrowX.moving-1"), "someone else's"));
    ASSERT_TRUE(TestFiles::write(apps + QStringLiteral("/Other"), "someone else's"));
    move(source, apps, trash.function());
    EXPECT_EQ(entries(apps),
        (QStringList { QStringLiteral(".SkerrowX.moving-1"), QStringLiteral("Other"), QStringLiteral("Skerrow") }));
}

TEST_F(InstallLocationTest, MoveReplacesAnOlderCopyAndTrashesItsBackup)
{
    const QString old = apps + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(old, { .buildNumber = 1, .marker = QStringLiteral("old") }));
    const auto oldSnapshot = TestBundle::snapshot(old);
    move(source, apps, trash.function());

    EXPECT_EQ(TestBundle::snapshot(old), TestBundle::snapshot(source));
    // The backup of the older copy is trashed exactly once, not deleted.
    ASSERT_EQ(trash.taken.size(), 1);
    EXPECT_TRUE(QFileInfo(trash.taken[0]).fileName().startsWith(QStringLiteral(".Skerrow.replaced-")));
    // The backup is made beside the target, in the same folder.
    EXPECT_EQ(QFileInfo(trash.taken[0]).absolutePath(), apps);
    // The trash holds the replaced copy as it was.
    EXPECT_EQ(TestBundle::snapshot(trash.folder + QStringLiteral("/1")), oldSnapshot);
    EXPECT_EQ(entries(apps), QStringList { QStringLiteral("Skerrow") });
}

TEST_F(InstallLocationTest, FailingReplaceLeavesTheOldCopyAsItWas)
{
    const QString old = apps + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(old, { .buildNumber = 1, .marker = QStringLiteral("old") }));
    const auto before = TestBundle::snapshot(old);
    QString givenTemp;
    // The failing Replace receives target, temporary copy and backup in the same order that
    // replaceKeepingBackup takes them, and it records the temporary path so the test can check
    // that it was cleaned up.
    const Replace failing = [&givenTemp](const QString&, const QString& temp, const QString&) {
        givenTemp = temp;
        throw InstallError(QStringLiteral("Couldn't replace it."));
    };
    EXPECT_THROW(move(source, apps, trash.function(), failing), InstallError);
    EXPECT_EQ(TestBundle::snapshot(old), before);
    EXPECT_FALSE(givenTemp.isEmpty());
    // The temporary copy that was handed to the failed Replace is removed again.
    EXPECT_FALSE(QFileInfo::exists(givenTemp));
    EXPECT_EQ(entries(apps), QStringList { QStringLiteral("Skerrow") });
    // Nothing is trashed when the replacement never happened.
    EXPECT_TRUE(trash.taken.isEmpty());
}

TEST_F(InstallLocationTest, ABundleMovedOntoItselfIsLeftAlone)
{
    const QString inPlace = apps + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(inPlace));
    const auto before = TestBundle::snapshot(inPlace);
    // Moving onto itself returns the path unchanged without copying.
    EXPECT_EQ(move(inPlace, apps, trash.function()), inPlace);
    // Also when reached through a link to the folder.
    ASSERT_TRUE(QFile::link(apps, root.filePath(QStringLiteral("AppsLink"))));
    EXPECT_EQ(move(root.filePath(QStringLiteral("AppsLink/Skerrow")), apps, trash.function()), inPlace);
    EXPECT_EQ(TestBundle::snapshot(inPlace), before);
    EXPECT_EQ(entries(apps), QStringList { QStringLiteral("Skerrow") });
    EXPECT_TRUE(trash.taken.isEmpty());
}

TEST_F(InstallLocationTest, ACopyThatCannotBeMadeThrowsAndLeavesNothing)
{
    const QString notAFolder = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(TestFiles::write(notAFolder, "x"));
    // A target that is a plain file cannot hold the copy.
    EXPECT_THROW(move(source, notAFolder, trash.function()), InstallError);
    // A missing source throws too. The empty Applications folder below shows that this attempt
    // left no partial copy behind.
    EXPECT_THROW(move(root.filePath(QStringLiteral("missing/Skerrow")), apps, trash.function()), InstallError);
    EXPECT_TRUE(entries(apps).isEmpty());
}

TEST_F(InstallLocationTest, RealReplaceKeepsTheBackupUntilTrashed)
{
    const QString old = apps + QStringLiteral("/Skerrow");
    ASSERT_TRUE(TestBundle::make(old, { .marker = QStringLiteral("old") }));
    const auto oldSnapshot = TestBundle::snapshot(old);
    const QString temp = apps + QStringLiteral("/.Skerrow.moving-T");
    // A copy of the source at a name matching the temporary-folder prefix that move uses.
    copyTree(source, temp);
    const QString backup = apps + QStringLiteral("/.Skerrow.replaced-T");
    replaceKeepingBackup(old, temp, backup);
    EXPECT_EQ(TestBundle::snapshot(old), TestBundle::snapshot(source));
    EXPECT_EQ(TestBundle::snapshot(backup), oldSnapshot);
    // The temporary copy has taken the old copy's place rather than being copied again.
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(InstallLocationTest, SourceGoesToTheTrashOnlyFromElsewhere)
{
    const QString moved = move(source, apps, trash.function());
    // A source on a disk image or already in an Applications folder is never trashed.
    removeSource(source, moved, Where::DiskImage, trash.function());
    removeSource(source, moved, Where::Applications, trash.function());
    // When the source is the moved copy itself it is not trashed, even from elsewhere.
    removeSource(moved, moved, Where::Elsewhere, trash.function());
    EXPECT_TRUE(trash.taken.isEmpty());
    removeSource(source, moved, Where::Elsewhere, trash.function());
    // Only a source elsewhere that differs from the moved copy goes to the trash, exactly once.
    EXPECT_EQ(trash.taken, QStringList { source });
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo::exists(moved));
}

} // namespace
