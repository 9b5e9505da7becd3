#include "platform/ProcessRelauncher.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The waiter the relauncher leaves behind, run for a stand-in process instead of this one.
TEST(ProcessRelauncher, TheNewProgramStartsOnlyAfterTheOldProcessEnds)
{
    QTemporaryDir dir;
    // A name a shell would misread if it were ever put into the script's text.
    const QString program = dir.filePath(QStringLiteral("new copy $(touch injected) 'x'"));
    ASSERT_TRUE(TestFiles::write(program, "#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo started > started\n"));
    ASSERT_TRUE(
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess old;
    old.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), ProcessRelauncher::waitScript, QStringLiteral("skerrow-relaunch"),
            QString::number(old.processId()), program }));

    QTest::qWait(500);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("started"))));
    old.kill();
    old.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath(QStringLiteral("started"))); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("injected"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("injected")));
}

} // namespace
