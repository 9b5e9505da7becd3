/*
 * Tests the state files a build keeps in one folder: the saved job, the managed server, the list
 * of pending deletes and the previous tunnel profile. Each test writes through a BuildFiles value
 * on a folder two levels below a temporary directory, then checks the bytes on disk, their
 * owner-only modes (0600 for files, 0700 for the folder) and what a later load returns. Damaged or
 * unreadable files are shown moved aside under a ".corrupt" name and read as absent. The helpers
 * plant raw bytes with a chosen mode, so a test can start from files BuildFiles never wrote.
 */
#include "builder/BuildFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Writes `bytes` at `path`, creating its folders first, then sets `mode`. The default 0600 is the
// mode the code under test gives its files, so a test passes another mode only to plant a wider
// file. ASSERT_TRUE here returns from this helper only, not from the calling test.
void put(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Reads the whole file, or returns an empty array when it cannot be opened, so here a missing file
// and an empty one look the same.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A job with its optional members set and a start time with a quarter second in it (…250 ms), so
// the round trip and the layout test both see fractional seconds. Members left unset, such as the
// address, must be left out of the file rather than written as null.
BuildJob sampleJob()
{
    return BuildJob {
        .region = Region { QStringLiteral("sgp"), QStringLiteral("Singapore"), QStringLiteral("ping.example.test") },
        .stage = BuildStage::startUp,
        .stageStarted = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC),
        .instanceID = QStringLiteral("inst-1"),
        .replacing = QStringLiteral("old-1"),
        .token = QStringLiteral("5c2a8f0e-2b7d-4f0a-9c1e-3d4b5a6f7e80"),
    };
}

} // namespace

class BuildFilesTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // Two levels that do not exist yet, so that folder creation is part of every first write.
    QString dir = root.filePath(QStringLiteral("home/state/Skerrow"));
    // Built on a folder that does not exist yet; the first test shows that reading and clearing
    // through it never creates that folder.
    BuildFiles files { dir };

    QString file(const char* name) const { return QDir(dir).filePath(QLatin1String(name)); }
};

// Loads of absent files return nothing, and saving "no value" or removing something not there must
// be a no-op on disk rather than creating an empty file or folder.
TEST_F(BuildFilesTest, ReadingWithNoFilesCreatesNothing)
{
    EXPECT_FALSE(files.loadJob());
    EXPECT_FALSE(files.loadManaged());
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    EXPECT_FALSE(files.read(files.previousProfile()));
    files.saveJob(std::nullopt);
    files.saveManaged(std::nullopt);
    files.removePendingDelete(QStringLiteral("x"));
    files.remove(files.previousProfile());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("home"))));
}

TEST_F(BuildFilesTest, JobRoundTripsIntoAPrivateFileInAPrivateFolder)
{
    files.saveJob(sampleJob());
    // Owner-only modes are checked right after the first write, which also had to create both
    // missing folder levels.
    EXPECT_EQ(TestFiles::mode(file("build.json")), 0600u);
    EXPECT_EQ(TestFiles::mode(dir), 0700u);
    const auto loaded = files.loadJob();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->job, sampleJob());
    EXPECT_FALSE(loaded->tokenWasMissing);
    // A second value on the same folder sees the same file.
    EXPECT_EQ(BuildFiles(dir).loadJob()->job, sampleJob());

    // Saving no job deletes the file instead of writing an empty one, and the load then reports no
    // job.
    files.saveJob(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file("build.json")));
    EXPECT_FALSE(files.loadJob());
}

TEST_F(BuildFilesTest, JsonIsIndentedWithSortedKeysAndDatesAsSeconds)
{
    files.saveJob(sampleJob());
    const QByteArray text = contentOf(file("build.json"));
    // One member per line; collect the top-level keys in file order.
    QStringList keys;
    // Four spaces of indent match only top-level members; the region's members sit at eight spaces
    // and are left out of the list.
    const QRegularExpression member(QString::fromUtf8(R"re(^    "(\w+)":)re"));
    for (const QByteArray& line : text.split('\n')) {
        const auto match = member.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            keys.append(match.captured(1));
        }
    }
    // Plain code-unit order: "installStep" sorts before "instanceID".
    EXPECT_EQ(
        keys.join(QLatin1Char(',')).toStdString(), "installStep,instanceID,region,replacing,stage,stageStarted,token")
        << text.toStdString();
    // 1'700'000'000'250 ms since the epoch is written as seconds with a fraction: 1700000000.25.
    EXPECT_TRUE(text.contains("\"stageStarted\": 1700000000.25")) << text.toStdString();
    // Nested objects are sorted too (city, id, testHost) and indented one level deeper.
    EXPECT_TRUE(text.contains("\"city\": \"Singapore\",\n        \"id\": \"sgp\",\n        \"testHost\""))
        << text.toStdString();
    // Unset optionals are omitted altogether, so the word never appears anywhere in the file.
    EXPECT_FALSE(text.contains("null"));
}

TEST_F(BuildFilesTest, AJobWithoutTokenIsReportedAndKeepsItsTokenOnceSaved)
{
    // An older file without a token: the sample job serialized with that member stripped.
    QJsonObject object = sampleJob().toJson();
    object.remove(QLatin1String("token"));
    put(file("build.json"), QJsonDocument(object).toJson());

    const auto first = files.loadJob();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->tokenWasMissing);
    // Each load of a tokenless file makes up a new token, so two loads differ until one of them is
    // saved.
    EXPECT_NE(files.loadJob()->job.token, first->job.token);

    // Once saved, the made-up token is in the file, later loads return it and no longer report it
    // missing.
    files.saveJob(first->job);
    const auto again = files.loadJob();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->tokenWasMissing);
    EXPECT_EQ(again->job.token, first->job.token);
}

TEST_F(BuildFilesTest, ManagedServerRoundTripsAndAbsentRemovesTheFile)
{
    // Only the three members are set; the round trip must keep keep = true and leave the rest
    // absent.
    const ManagedServer server { .instanceID = QStringLiteral("abc"), .region = QStringLiteral("nrt"), .keep = true };
    files.saveManaged(server);
    EXPECT_EQ(TestFiles::mode(file("server.json")), 0600u);
    EXPECT_EQ(files.loadManaged(), server);
    // This file uses snake_case member names, unlike the job file's camelCase.
    EXPECT_TRUE(contentOf(file("server.json")).contains("\"instance_id\": \"abc\""));
    files.saveManaged(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file("server.json")));
    EXPECT_FALSE(files.loadManaged());
}

// One damaged file: the test's name, the file within the state folder, and the raw bytes planted
// there.
struct DamagedCase
{
    const char* name;
    const char* file;
    const char* content;
};

class BuildFilesDamaged : public BuildFilesTest, public ::testing::WithParamInterface<DamagedCase>
{
};

// Moved aside, replacing an older copy, and read as absent.
TEST_P(BuildFilesDamaged, IsMovedAsideAndAbsent)
{
    const DamagedCase& c = GetParam();
    const QString path = file(c.file);
    put(path, c.content);
    // An older damaged copy is already there, to show that the newer one replaces it rather than
    // failing or sitting beside it.
    put(path + QStringLiteral(".corrupt"), "an older damaged copy");

    // The loader is chosen by file name; any other file in the table is the pending-delete list,
    // read through pendingDeletes.
    const QString name = QLatin1String(c.file);
    if (name == QLatin1String("build.json")) {
        EXPECT_FALSE(files.loadJob());
    } else if (name == QLatin1String("server.json")) {
        EXPECT_FALSE(files.loadManaged());
    } else {
        EXPECT_TRUE(files.pendingDeletes().isEmpty());
    }
    // The damaged file is gone and its bytes are now in the ".corrupt" copy; exactly one file left
    // in the folder proves the older copy was overwritten.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contentOf(path + QStringLiteral(".corrupt")), QByteArray(c.content));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Beyond unparsable text, these cases show the loaders also reject valid JSON of the wrong shape:
// a stage of 4, a missing installStep, a top-level array, text after the object, keep as a string,
// and a list that is an object or holds a number.
INSTANTIATE_TEST_SUITE_P(StateFiles, BuildFilesDamaged,
    ::testing::Values(DamagedCase { "JobNotJson", "build.json", "not json at all" },
        DamagedCase { "JobEmpty", "build.json", "" },
        DamagedCase { "JobStageOutOfRange", "build.json",
            R"({"region":{"id":"nrt","city":"Tokyo","testHost":"h"},"stage":4,)"
            R"("stageStarted":1,"installStep":0})" },
        DamagedCase { "JobWithoutInstallStep", "build.json",
            R"({"region":{"id":"nrt","city":"Tokyo","testHost":"h"},"stage":1,)"
            R"("stageStarted":1})" },
        DamagedCase { "JobIsAnArray", "build.json", "[]" },
        DamagedCase { "JobWithTrailingGarbage", "build.json",
            R"({"region":{"id":"nrt","city":"Tokyo","testHost":"h"},"stage":1,)"
            R"("stageStarted":1,"installStep":0} x)" },
        DamagedCase { "ServerKeepAsText", "server.json",
            R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":"yes"})" },
        DamagedCase { "ServerIsAnArray", "server.json", "[]" },
        DamagedCase { "PendingIsAnObject", "pending-delete.json", R"({"a":"b"})" },
        DamagedCase { "PendingHoldsANumber", "pending-delete.json", R"(["a",1])" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildFilesTest, AnUnreadableFileIsMovedAsideLikeADamagedOne)
{
    // A folder where the file belongs cannot be read as a file, for root too.
    ASSERT_TRUE(QDir().mkpath(file("build.json")));
    // The folder cannot be opened as a file, so the job reads as absent and the folder itself is
    // renamed aside.
    EXPECT_FALSE(files.loadJob());
    EXPECT_FALSE(QFileInfo::exists(file("build.json")));
    EXPECT_TRUE(QFileInfo(file("build.json.corrupt")).isDir());
}

TEST_F(BuildFilesTest, AWriteTightensAWiderFileAndFolder)
{
    // A planted 0644 file inside a folder widened to 0755: the next save must narrow both.
    put(file("server.json"), "{}", 0644);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    files.saveManaged(ManagedServer { .instanceID = QStringLiteral("a"), .region = QStringLiteral("nrt") });
    EXPECT_EQ(TestFiles::mode(file("server.json")), 0600u);
    EXPECT_EQ(TestFiles::mode(dir), 0700u);
}

TEST_F(BuildFilesTest, AFailedReplaceStillMakesWhatIsThereOwnerOnly)
{
    // A folder in the file's place makes the atomic replace fail; the permission step still runs.
    ASSERT_TRUE(QDir().mkpath(files.previousProfile()));
    ::chmod(QFile::encodeName(files.previousProfile()).constData(), 0755);
    // The replace into a folder path fails, yet the folder standing in the file's place still ends
    // up at 0600.
    files.write("profile", files.previousProfile());
    EXPECT_TRUE(QFileInfo(files.previousProfile()).isDir());
    EXPECT_EQ(TestFiles::mode(files.previousProfile()), 0600u);
}

TEST_F(BuildFilesTest, PreviousProfileIsKeptByteForByte)
{
    // The length is given explicitly so the bytes after the embedded NUL stay in the array; with
    // 0xff as well, this shows the profile is stored as raw bytes, not as text.
    const QByteArray profile("{\"server\": \"x\"}\n\0\xff tail", 22);
    EXPECT_EQ(files.previousProfile(), file("profile.previous.json"));
    files.write(profile, files.previousProfile());
    EXPECT_EQ(files.read(files.previousProfile()), profile);
    EXPECT_EQ(TestFiles::mode(files.previousProfile()), 0600u);
    EXPECT_EQ(TestFiles::mode(dir), 0700u);
    // After removal the read returns no value, and a second removal of the absent file does
    // nothing.
    files.remove(files.previousProfile());
    EXPECT_FALSE(files.read(files.previousProfile()));
    files.remove(files.previousProfile());
}

TEST_F(BuildFilesTest, PendingDeletesKeepOrderAndNoDuplicates)
{
    // The repeated ID is stored once; entries keep the order they were added in, and tag entries
    // keep their "tag:" prefix.
    files.addPendingDelete(QStringLiteral("inst-1"));
    files.addPendingDelete(QStringLiteral("inst-1"));
    files.addPendingDelete(QStringLiteral("tag:skerrow-abc"));
    EXPECT_EQ(files.pendingDeletes(), (QStringList { QStringLiteral("inst-1"), QStringLiteral("tag:skerrow-abc") }));
    EXPECT_EQ(TestFiles::mode(file("pending-delete.json")), 0600u);

    // Entries compare whole: an ID never matches a tag entry.
    files.removePendingDelete(QStringLiteral("tag:inst-1"));
    files.removePendingDelete(QStringLiteral("skerrow-abc"));
    EXPECT_EQ(files.pendingDeletes().size(), 2);

    files.removePendingDelete(QStringLiteral("inst-1"));
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("tag:skerrow-abc") });
    // Removing the last entry deletes the file rather than leaving an empty list.
    files.removePendingDelete(QStringLiteral("tag:skerrow-abc"));
    EXPECT_FALSE(QFileInfo::exists(file("pending-delete.json")));
}

TEST_F(BuildFilesTest, AddingAPresentEntryStillRewritesTheList)
{
    // A compact list with a wider mode, already holding "a".
    put(file("pending-delete.json"), R"(["a","b"])", 0644);
    files.addPendingDelete(QStringLiteral("a"));
    // The file now equals its own indented re-serialization, so it was rewritten even though
    // nothing was added, and its mode was narrowed on the way.
    EXPECT_EQ(QJsonDocument::fromJson(contentOf(file("pending-delete.json"))).toJson(QJsonDocument::Indented),
        contentOf(file("pending-delete.json")));
    EXPECT_EQ(TestFiles::mode(file("pending-delete.json")), 0600u);
    EXPECT_EQ(files.pendingDeletes(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
}

TEST_F(BuildFilesTest, RemovingDropsEveryEqualEntryAndLeavesOthersInOrder)
{
    // Both copies of "a" go; "b" and "c" keep their order, and removing an entry that is not there
    // changes nothing.
    put(file("pending-delete.json"), R"(["a","b","a","c"])");
    files.removePendingDelete(QStringLiteral("a"));
    EXPECT_EQ(files.pendingDeletes(), (QStringList { QStringLiteral("b"), QStringLiteral("c") }));
    files.removePendingDelete(QStringLiteral("missing"));
    EXPECT_EQ(files.pendingDeletes(), (QStringList { QStringLiteral("b"), QStringLiteral("c") }));
}

TEST_F(BuildFilesTest, AddingToADamagedListStartsAfresh)
{
    put(file("pending-delete.json"), R"({"not":"a list"})");
    // The damaged list is moved aside before the write, so the new list holds only the added
    // entry.
    files.addPendingDelete(QStringLiteral("inst-9"));
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("inst-9") });
    EXPECT_EQ(contentOf(file("pending-delete.json.corrupt")), QByteArray(R"({"not":"a list"})"));
}
