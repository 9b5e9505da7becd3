// The helper's uninstall script run for real, as root, against a temporary root folder.
#include "fakes/HelperRoot.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class HelperUninstall : public HelperRoot
{
};

TEST_F(HelperUninstall, RemovesEverythingAndFollowsNoLink)
{
    ASSERT_EQ(install().code, 0);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(TestFiles::write(outside + QStringLiteral("/precious"), "keep"));
    ASSERT_TRUE(QFile::link(outside, helperDir + QStringLiteral("/state/evil")));
    QFile::remove(systemctlLog);

    const ProcessResult result = uninstall();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(helperDir));
    EXPECT_FALSE(QFileInfo::exists(unitFile));
    EXPECT_EQ(TestFiles::read(outside + QStringLiteral("/precious")), "keep");
    EXPECT_EQ(TestFiles::read(systemctlLog), "disable --now skerrow-helper.service\ndaemon-reload\n");

    // Nothing installed: still a success, and no service is touched.
    QFile::remove(systemctlLog);
    EXPECT_EQ(uninstall().code, 0);
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

} // namespace
