/*
 * Tests Shell::output, which runs a program with an argument list, a time limit, a clock and an
 * optional cancel token, and yields its standard output as text. It also tests
 * Shell::isExecutable. The table cases cover exit codes, standard error, signals, missing or
 * non-runnable files, invalid UTF-8, literal arguments and empty input. SleepingTool starts a
 * shell that records its pid and then sleeps, so a test can step a ManualClock to the limit or
 * cancel the token and then confirm the process has ended. A separate helper program checks that a
 * tool still running when the application quits is stopped too.
 */
#include "platform/Shell.h"

#include "fakes/ManualClock.h"
#include "platform/Cancelled.h"
#include "support/ProcessResult.h"
#include "support/RunTask.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

const QString sh = QStringLiteral("/bin/sh");

// The text goes to sh -c and is run as one script.
QStringList script(const QString& text)
{
    return { QStringLiteral("-c"), text };
}

// A tool run to its end; the clock never moves, so only the tool decides.
QString outputOf(const QString& path, const QStringList& arguments)
{
    ManualClock clock;
    return runTask([&] { return Shell::output(path, arguments, 5000ms, clock); });
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. Any failure, such as no
    // such process, is taken to mean the process is gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
}

// Runs a tool that writes its process id to a file and then sleeps, so that a test can see
// whether it was stopped.
struct SleepingTool
{
    QTemporaryDir dir;
    ManualClock clock;
    CancelToken token;
    std::optional<QString> answer;
    bool cancelled = false;

    QCoro::Task<> start()
    {
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        try {
            // exec replaces the shell with sleep, so the pid written by echo $$ is the pid of the
            // sleeping process. The word early is printed before the wait, to show that partial
            // output is discarded.
            answer = co_await Shell::output(sh,
                script(QStringLiteral("echo $$ > '%1'; echo early; exec sleep 30").arg(pidFile)), 5000ms, clock, token);
        } catch (const Cancelled&) {
            cancelled = true;
        }
    }

    // Gives 0 while the pid file is missing, unreadable, empty or not yet a number, which the
    // tests read as not started yet.
    qint64 pid() const
    {
        QFile file(dir.filePath(QStringLiteral("pid")));
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return file.readAll().trimmed().toLongLong();
    }
};

} // namespace

struct ShellCase
{
    const char* name;
    QString path;
    QStringList arguments;
    QString expected;
};

// gtest calls this to print a case by its name instead of dumping its bytes.
void PrintTo(const ShellCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShellOutput : public testing::TestWithParam<ShellCase>
{
};

// The whole standard output, or empty.
TEST_P(ShellOutput, Answers)
{
    EXPECT_EQ(outputOf(GetParam().path, GetParam().arguments), GetParam().expected);
}

// The final lambda names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ShellOutput,
    testing::Values(ShellCase { "exitZero", sh, script(QStringLiteral("printf 'one\\ntwo\\n'")), "one\ntwo\n" },
        ShellCase { "exitOneStillGivesItsText", sh, script(QStringLiteral("echo partial; exit 1")), "partial\n" },
        ShellCase { "standardErrorIsDropped", sh, script(QStringLiteral("echo out; echo err >&2")), "out\n" },
        ShellCase { "killedBySignal", sh, script(QStringLiteral("echo before; kill -9 $$")), "" },
        ShellCase { "missingTool", QStringLiteral("/nonexistent/tool"), {}, "" },
        ShellCase { "notExecutable", QStringLiteral("/etc/passwd"), {}, "" },
        ShellCase {
            "invalidUtf8IsReplaced", sh, script(QStringLiteral("printf 'a\\377b'")), QStringLiteral("a\uFFFDb") },
        ShellCase { "argumentsAreNotReadByAShell", QStringLiteral("/bin/echo"),
            { QStringLiteral("$HOME"), QStringLiteral("; ls"), QStringLiteral("two words") },
            "$HOME ; ls two words\n" },
        ShellCase { "standardInputIsEmpty", QStringLiteral("/bin/cat"), {}, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shell, ALongOutputIsReadWhole)
{
    // Far more than a pipe holds: the tool would stall if nobody read while it writes.
    const QString answer = outputOf(sh, script(QStringLiteral("head -c 1000000 /dev/zero | tr '\\0' x")));
    // One million x characters, counted as QString units, since each x is ASCII.
    EXPECT_EQ(answer.size(), 1'000'000);
}

TEST(Shell, AToolOutlivingItsLimitIsStoppedAndAnswersEmpty)
{
    SleepingTool tool;
    auto task = tool.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.pid() != 0; }, 10000));
    // At 4999 ms, one millisecond short of the 5000 ms limit, the tool must still be running with
    // no answer.
    tool.clock.advance(4999ms);
    ManualClock::settle();
    EXPECT_FALSE(tool.answer);
    // The last millisecond reaches the limit. The answer then becomes an empty string, and
    // Cancelled is not thrown.
    tool.clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.answer.has_value(); }, 5000));
    EXPECT_EQ(*tool.answer, QString()) << "what it printed before the limit is not an answer";
    EXPECT_FALSE(tool.cancelled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(tool.pid()); }, 10000));
}

TEST(Shell, CancellingStopsTheTool)
{
    SleepingTool tool;
    auto task = tool.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.pid() != 0; }, 10000));
    // Cancelling the token makes output throw Cancelled, and the sleeping process must still end.
    tool.token.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.cancelled; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(tool.pid()); }, 10000));
}

// A tool asked to stop as the application quits, which ignores the request, would otherwise run
// on without anyone to kill it, and its process object would never be freed.
TEST(Shell, AToolStillRunningWhenTheApplicationGoesGoesWithIt)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // SKERROW_SHELLEXIT is the path of a helper program from the build. It is handed the pid file,
    // where it records the tool it started.
    const ProcessResult result = runProcess(QStringLiteral(SKERROW_SHELLEXIT), { pidFile });
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << result.output.toStdString();
    const qint64 pid = file.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    const bool gone = processGone(pid);
    // A surviving process is killed here, so a failed run leaves no sleeper behind; the failure
    // itself is reported by the checks below.
    if (!gone) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    EXPECT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_TRUE(gone) << "the tool outlived the program";
}

TEST(Shell, ExecutableMeansAFileThatMayBeRun)
{
    EXPECT_TRUE(Shell::isExecutable(sh));
    EXPECT_FALSE(Shell::isExecutable(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(Shell::isExecutable(QStringLiteral("/nonexistent/tool")));
    // A folder carries execute bits but is not a file that may be run.
    EXPECT_FALSE(Shell::isExecutable(QStringLiteral("/bin")));
}
