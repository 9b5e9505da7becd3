// What the helper hands sing-box for smart mode's route lists: a cache in the helper's own
// folder, and a failed first download of the lists reported in words.
#include "HelperFolderFixture.h"

#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"
#include "tunnel/HelperStatus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class HelperRouteLists : public HelperFolderFixture
{
protected:
    static TunneldProcess::Options failingDownloads()
    {
        TunneldProcess::Options options;
        options.environment.insert(QStringLiteral("FAKE_SINGBOX_RULE_SETS_FAIL"), QStringLiteral("1"));
        return options;
    }
};

TEST_F(HelperRouteLists, TheCacheLiesInTheHelpersFolder)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const QJsonObject config
        = QJsonDocument::fromJson(TestFiles::read(helper.recordFile(QStringLiteral("config.json")))).object();
    const QJsonObject cache
        = config.value(QStringLiteral("experimental")).toObject().value(QStringLiteral("cache_file")).toObject();
    EXPECT_TRUE(cache.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(cache.value(QStringLiteral("path")).toString(), helperDir + QStringLiteral("/cache.db"));
}

TEST_F(HelperRouteLists, AFailedFirstDownloadIsTheTunnelsErrorInWords)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir, failingDownloads());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart "))) << helper.output().toStdString();
    EXPECT_EQ(HelperStatus::parse(helper.status()).errorMessage(),
        QStringLiteral("The China site lists couldn't be downloaded through the server."));
    // sing-box's own words still reach the journal.
    EXPECT_TRUE(helper.output().contains(QLatin1String("initialize rule-set"))) << helper.output().toStdString();

    // Global mode needs no lists. A later failure is told by what ended that run, not the last one.
    setDesired("global\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running global "))) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error global ")));
    EXPECT_TRUE(HelperStatus::parse(helper.status()).errorMessage().startsWith(QLatin1String("sing-box stopped")))
        << helper.status().toStdString();
}

} // namespace
