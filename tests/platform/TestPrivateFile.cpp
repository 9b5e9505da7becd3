/*
 * Exercises PrivateFile's write, read and remove on real files inside throwaway QTemporaryDir
 * folders. The tests check that a write leaves an owner-only 0600 file, even where a wider file
 * stood before, and that it creates missing parent folders as 0700. They also check that a failed
 * final replace leaves the old entry untouched and leaves no temporary file behind.
 */
#include "platform/PrivateFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

} // namespace

TEST(PrivateFile, WritesOwnerOnlyAndReplacesAWiderFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);

    // The old file was 0644. After the write the file holds the new bytes at 0600, so the old mode
    // is not carried over.
    ASSERT_TRUE(PrivateFile::write(path, "secret"));
    EXPECT_EQ(TestFiles::mode(path), 0600u);
    EXPECT_EQ(PrivateFile::read(path), QByteArray("secret"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("profile.json") });
}

TEST(PrivateFile, CreatesAMissingFolderPrivate)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/Skerrow"));
    ASSERT_TRUE(PrivateFile::write(folder + QStringLiteral("/build.json"), "{}"));
    // Both a and a/Skerrow are new here, and the deepest folder must end up owner-only.
    EXPECT_EQ(TestFiles::mode(folder), 0700u);
}

TEST(PrivateFile, AFailedReplaceLeavesWhatWasThereAndNoTemporaryFile)
{
    // A folder in the file's place makes the final rename fail, for root too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.json"));
    // The inside entry makes server.json a non-empty folder, which a rename of a regular file
    // cannot replace.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("server.json/inside")));
    EXPECT_FALSE(PrivateFile::write(path, "lost"));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("server.json") });
}

TEST(PrivateFile, RemoveIgnoresAMissingFile)
{
    QTemporaryDir dir;
    // Removing a path that does not exist counts as success, and reading that path gives nullopt
    // rather than empty bytes.
    EXPECT_TRUE(PrivateFile::remove(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(PrivateFile::read(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}
