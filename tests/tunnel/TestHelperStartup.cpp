// A new wish of the user while sing-box is still starting: tunneld.sh acts on it at once
// instead of waiting for the slow start to finish or time out.
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"
#include "tunnel/HelperStatus.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

struct NewWish
{
    const char* name;
    QByteArray desired;
    QString settlesOn; // the status the helper reports next
    int singBoxStarts;
};

void PrintTo(const NewWish& c, std::ostream* os)
{
    *os << c.name;
}

class HelperSlowStart : public ::testing::TestWithParam<NewWish>
{
protected:
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
};

TEST_P(HelperSlowStart, ActsOnANewDesiredWordAtOnce)
{
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    TunneldProcess::Options options;
    // Far longer than any wait below: the stand-in never opens its control API in this test.
    options.environment.insert(QStringLiteral("FAKE_SINGBOX_START_DELAY"), QStringLiteral("60"));
    // And the helper would wait a minute for it: only a helper that reads the new word ends it.
    options.environment.insert(QStringLiteral("SKERROW_READY_SECONDS"), QStringLiteral("60"));
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("starting smart")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxPid() != 0; }, 15000)) << helper.output().toStdString();
    const auto slow = static_cast<pid_t>(helper.singBoxPid());

    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), GetParam().desired));
    QStringList seen;
    const bool settled = QTest::qWaitFor(
        [&] {
            const QString status = helper.status();
            if (seen.isEmpty() || seen.last() != status) {
                seen.append(status);
            }
            return status.startsWith(GetParam().settlesOn);
        },
        8000);
    EXPECT_TRUE(settled) << seen.join(QLatin1Char('|')).toStdString();
    for (const QString& status : seen) {
        EXPECT_FALSE(HelperStatus::parse(status).isRunning()) << status.toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(slow, 0) != 0; }, 15000)) << "the slow sing-box still runs";
    // A second stand-in may take a while to come up on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == GetParam().singBoxStarts; }, 15000));
}

INSTANTIATE_TEST_SUITE_P(Words, HelperSlowStart,
    ::testing::Values(NewWish { "off", "off\n", QStringLiteral("stopped"), 1 },
        NewWish { "otherMode", "global\n", QStringLiteral("starting global"), 2 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
