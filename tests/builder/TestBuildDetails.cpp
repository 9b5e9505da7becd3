// The text behind "Copy Details": the build summary and the install log with every line that
// could hold a secret of the server left out.
#include "builder/BuildDetails.h"
#include "fakes/FakeSSHRunner.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const Region osaka { QStringLiteral("itm"), QStringLiteral("Osaka"), QStringLiteral("itm.example.test") };
const QString logCommand = QStringLiteral("tail -n 50 /var/log/skerrow-install.log");

BuildJob jobAt(BuildStage stage, std::optional<QString> ip)
{
    BuildJob job;
    job.region = osaka;
    job.stage = stage;
    job.stageStarted = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    job.ip = std::move(ip);
    return job;
}

struct LogRow
{
    const char* name;
    const char* log;
    QStringList kept;

    friend void PrintTo(const LogRow& row, std::ostream* os) { *os << row.name; }
};

class LogFilter : public ::testing::TestWithParam<LogRow>
{
};

TEST_P(LogFilter, KeepsOnlyLinesWithoutSecrets)
{
    EXPECT_EQ(BuildDetails::keptLines(QString::fromUtf8(GetParam().log)), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(BuildDetails, LogFilter,
    ::testing::Values(
        LogRow { "PlainLinesKept", "install: step 1/6: Preparing the server\nserver is up\n",
            { QStringLiteral("install: step 1/6: Preparing the server"), QStringLiteral("server is up") } },
        LogRow { "BlankLinesDropped", "\n\na\n\n\nb\n\n", { QStringLiteral("a"), QStringLiteral("b") } },
        LogRow { "MarkingWordsInAnyCapitals",
            "Password: hunter2\nthe PRIVATE key\nuuid=1234\nSecret sauce\nOBFS pass\nshort_id 0011\nkept\n",
            { QStringLiteral("kept") } },
        LogRow { "KeyBlockDroppedWhole",
            "before\n-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\nabcdEFGH\n"
            "-----END PRIVATE KEY-----\nafter\n",
            { QStringLiteral("before"), QStringLiteral("after") } },
        LogRow { "CertificateBlockDroppedToo",
            "a\n-----BEGIN CERTIFICATE-----\nMIIBnDCCAUKgAwIBAgIU\n-----END CERTIFICATE-----\nb\n",
            { QStringLiteral("a"), QStringLiteral("b") } },
        LogRow { "BlockOnOneLine",
            "a\n\"certificate\": \"-----BEGIN CERTIFICATE-----\\nMIIB\\n-----END CERTIFICATE-----\"\nb\n",
            { QStringLiteral("a"), QStringLiteral("b") } },
        // The last 50 lines began inside a block: its body comes before any marker.
        LogRow { "LogCutInsideABlock", "QQg3cJ9xL0wqVt\nZ3fPbq1A==\n-----END EC PRIVATE KEY-----\nafter\n",
            { QStringLiteral("after") } },
        // A block that never ends hides everything after its start.
        LogRow { "BlockWithoutItsEnd", "a\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\nmore\n",
            { QStringLiteral("a") } },
        LogRow { "TwoBlocks",
            "a\n-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----\nb\n-----BEGIN PRIVATE KEY-----\ny\n"
            "-----END PRIVATE KEY-----\nc\n",
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } },
        LogRow { "Empty", "", {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildDetails, SummaryThenKeptLogLines)
{
    auto ssh = std::make_shared<FakeSSHRunner>();
    ssh->enqueue(logCommand,
        SSHResult::output(
            QStringLiteral("install: step 4/6: Making keys\nobfs_password=abc\n-----BEGIN PRIVATE KEY-----\n"
                           "MIGHAgEAMBMG\n-----END PRIVATE KEY-----\ninstall: failed: disk full\n")));

    const QString text = runTask(
        [ssh] { return BuildDetails::collect(jobAt(BuildStage::install, QStringLiteral("198.51.100.23")), ssh, {}); });

    EXPECT_EQ(text,
        QStringLiteral("Skerrow server setup\nLocation: Osaka\nStage: Installing\n"
                       "install: step 4/6: Making keys\ninstall: failed: disk full"));
    ASSERT_EQ(ssh->runs.size(), 1);
    EXPECT_EQ(ssh->runs[0].command, logCommand);
    EXPECT_EQ(ssh->runs[0].address, QStringLiteral("198.51.100.23"));
}

TEST(BuildDetails, UnreachableServerLeavesTheSummary)
{
    auto ssh = std::make_shared<FakeSSHRunner>();
    const QString text = runTask(
        [ssh] { return BuildDetails::collect(jobAt(BuildStage::install, QStringLiteral("198.51.100.23")), ssh, {}); });
    EXPECT_EQ(text, QStringLiteral("Skerrow server setup\nLocation: Osaka\nStage: Installing"));
}

TEST(BuildDetails, NoAddressYetAsksNothing)
{
    auto ssh = std::make_shared<FakeSSHRunner>();
    const QString text
        = runTask([ssh] { return BuildDetails::collect(jobAt(BuildStage::create, std::nullopt), ssh, {}); });
    EXPECT_EQ(text, QStringLiteral("Skerrow server setup\nLocation: Osaka\nStage: Creating your server"));
    EXPECT_TRUE(ssh->runs.isEmpty());
}

TEST(BuildDetails, NoJobGivesDashes)
{
    auto ssh = std::make_shared<FakeSSHRunner>();
    const QString text = runTask([ssh] { return BuildDetails::collect(std::nullopt, ssh, {}); });
    EXPECT_EQ(text, QStringLiteral("Skerrow server setup\nLocation: \u2013\nStage: \u2013"));
    EXPECT_TRUE(ssh->runs.isEmpty());
}

} // namespace
