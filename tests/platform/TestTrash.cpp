/*
 * Checks that Trash::move files an item in the home trash, with its contents under Trash/files and
 * a .trashinfo record under Trash/info, even when .local/share does not exist yet. It also checks
 * that a path with nothing there is refused with false.
 */
#include "platform/Trash.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Trash, GoesToTheHomeTrashEvenBeforeTheDataFolderExists)
{
    TempHome home;
    // Precondition: the data folder is absent, so the move has to create the trash folders itself.
    ASSERT_FALSE(QFileInfo::exists(home.file(QStringLiteral(".local/share"))));
    QTemporaryDir work(home.file(QStringLiteral("work-XXXXXX")));
    const QString item = work.filePath(QStringLiteral("Skerrow"));
    ASSERT_TRUE(TestFiles::write(item + QStringLiteral("/bin/skerrow"), "program"));

    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const bool trashed = Trash::move(item);
    // Restored before the expectations, so a failed check still leaves the original current folder
    // for later tests.
    QDir::setCurrent(cwd);

    EXPECT_TRUE(trashed);
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_EQ(TestFiles::read(home.file(QStringLiteral(".local/share/Trash/files/Skerrow/bin/skerrow"))), "program");
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash/info/Skerrow.trashinfo"))));
    // Nothing filed beside the current folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(Trash, SomethingMissingIsNotTrashed)
{
    TempHome home;
    EXPECT_FALSE(Trash::move(home.file(QStringLiteral("nothing-here"))));
}

} // namespace
