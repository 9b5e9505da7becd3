// The administrator runner against a stand-in pkexec on PATH, and for real as root.
#include "platform/Admin.h"

#include "fakes/StandInPkexec.h"
#include "fakes/TunneldProcess.h"
#include "platform/Cancelled.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <unistd.h>

namespace {

// Builds options with alreadyRoot cleared, so the runner goes through pkexec. The AdminViaPkexec
// tests confirm this from the calls the StandInPkexec records.
Admin::Options viaPkexec()
{
    Admin::Options options;
    options.alreadyRoot = false;
    return options;
}

// Builds options with alreadyRoot set. The root test checks that such a runner makes no pkexec
// call at all.
Admin::Options direct()
{
    Admin::Options options;
    options.alreadyRoot = true;
    return options;
}

// What a run ended with, as text a comparison failure can show.
struct Ending
{
    // Done carries an empty message, so a default Ending {} equals a successful run, and tests
    // compare against it directly.
    enum Kind { Done, Cancelled, Failed } kind = Done;
    QString message;

    // The defaulted equality compares both kind and message, so a single EXPECT_EQ checks both at
    // once.
    friend bool operator==(const Ending&, const Ending&) = default;
    // GoogleTest calls this when a comparison fails, so the report reads, for example, failed
    // "Permission denied" instead of raw bytes.
    friend void PrintTo(const Ending& e, std::ostream* os)
    {
        *os << (e.kind == Done        ? "done"
                : e.kind == Cancelled ? "cancelled"
                                      : "failed")
            << " \"" << e.message.toStdString() << "\"";
    }
};

// Drives one admin.run to its end through runTask and folds the three ways it can end into an
// Ending. Any other exception passes through and fails the test.
Ending runAndSee(Admin& admin, const QStringList& command)
{
    try {
        // The command list is captured by value, so the lambda does not depend on the caller's
        // list staying alive.
        runTask([&admin, command] { return admin.run(command, QStringLiteral("Skerrow needs your password.")); });
        return { Ending::Done, {} };
    } catch (const Cancelled&) {
        return { Ending::Cancelled, {} };
    } catch (const Admin::Failure& failure) {
        // Only a Failure carries text, and its errorDescription is what the exit-code cases
        // compare against.
        return { Ending::Failed, failure.errorDescription() };
    }
}

// Wraps a script as bash -c, so the whole script reaches bash as one argument.
QStringList shell(const QString& script)
{
    return { QStringLiteral("/bin/bash"), QStringLiteral("-c"), script };
}

// Awaits first and then second, strictly in that order. A Failure from first is only recorded
// through firstFailed, so second is still awaited. Both tasks are created before this runs, so any
// ordering between their commands must come from Admin.
QCoro::Task<> both(QCoro::Task<> first, QCoro::Task<> second, bool* firstFailed)
{
    try {
        co_await first;
    } catch (const Admin::Failure&) {
        *firstFailed = true;
    }
    co_await second;
}

} // namespace

// --- Quoting ---

struct QuoteCase
{
    // Becomes the test name's suffix, through the generator lambda and PrintTo.
    const char* name;
    // word is the raw input, and quoted is the exact text Admin::q must produce for it.
    const char* word;
    const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdminQuote : public ::testing::TestWithParam<QuoteCase>
{
};

// Checks the quoting in two ways: as text against the table, and by letting /bin/sh expand it as
// the argument of printf %s, which must print the original word unchanged.
TEST_P(AdminQuote, IsOneShellWordThatAShellReadsBackExactly)
{
    const QString word = QString::fromUtf8(GetParam().word);
    const QString quoted = Admin::q(word);
    EXPECT_EQ(quoted, QString::fromUtf8(GetParam().quoted));

    QProcess sh;
    // printf %s prints backslashes unchanged and adds no newline, so the output can be compared
    // with the word as it is.
    sh.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted });
    // Ten seconds bounds a hung shell, and ASSERT stops the test before it reads the output of an
    // unfinished process.
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), word);
}

// Each embedded quote closes the quoted run, adds an escaped quote and reopens the run, so it's
// becomes 'it' then \' then 's'. In OnlyQuotes, the two-quote word becomes the outer quotes around
// two '\'' groups, including empty quoted runs.
INSTANTIATE_TEST_SUITE_P(Words, AdminQuote,
    ::testing::Values(QuoteCase { "Plain", "plain", "'plain'" }, QuoteCase { "Empty", "", "''" },
        QuoteCase { "OneQuote", "it's", "'it'\\''s'" },
        QuoteCase { "PathWithQuoteAndBlank", "/Users/o'brien/My Files", "'/Users/o'\\''brien/My Files'" },
        QuoteCase { "ShellSyntax", "$(touch x); `id` \"\\\n", "'$(touch x); `id` \"\\\n'" },
        QuoteCase { "OnlyQuotes", "''", "''\\'''\\'''" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Through pkexec ---

class AdminViaPkexec : public ::testing::Test
{
protected:
    // Members are built in declaration order, so pkexec exists before admin is constructed and is
    // destroyed after it.
    StandInPkexec pkexec;
    Admin admin { viaPkexec() };
    // A scratch directory for each test's scripts, output files and logs, removed when the fixture
    // ends.
    QTemporaryDir dir;
};

// The arguments carry blanks, a quote, command substitution and shell operators. If any shell
// re-read them, the pwned file would appear or the recorded lines would differ.
TEST_F(AdminViaPkexec, HandsTheCommandOverAsAnArgumentListNoShellReads)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    // The script writes each argument it receives on its own line to the file named by OUT, so the
    // output shows exactly which words arrived.
    ASSERT_TRUE(TestFiles::write(script, "printf '%s\\n' \"$@\" > \"$OUT\"\n"));
    // OUT reaches the script through setEnv, not through the argument list, which must hold only
    // the arguments under test.
    pkexec.setEnv("OUT", out);
    const QString pwned = dir.filePath(QStringLiteral("pwned"));
    const QStringList arguments { QStringLiteral("/path with blanks/it's"), QStringLiteral("$(touch %1)").arg(pwned),
        QStringLiteral("a;b|c&d"), QStringLiteral("\"quoted\"") };

    EXPECT_EQ(runAndSee(admin, QStringList { QStringLiteral("/bin/bash"), script } + arguments), Ending {});

    ASSERT_EQ(pkexec.calls().size(), 1);
    // pkexec must receive --disable-internal-agent first, then the command words unchanged, one
    // argument each.
    EXPECT_EQ(pkexec.calls().first(),
        QStringList({ QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/bash"), script }) + arguments);
    // Four arguments give four lines, each ending in the newline from printf's format.
    EXPECT_EQ(TestFiles::read(out), (arguments.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // The file that $(touch ...) would create must not exist, showing the substitution was never
    // run.
    EXPECT_FALSE(QFileInfo::exists(pwned));
}

struct ExitCase
{
    const char* name;
    std::optional<int> pkexecExit; // none: pkexec runs the command
    // The script is run through shell(), that is, as bash -c.
    const char* script;
    // The whole expected result, message included.
    Ending ending;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdminExit : public AdminViaPkexec, public ::testing::WithParamInterface<ExitCase>
{
};

// Each case sets how the StandInPkexec exits, and expects exactly one pkexec call whatever the
// outcome.
TEST_P(AdminExit, EndsAsTheOutcomeSays)
{
    const ExitCase& c = GetParam();
    pkexec.exitWith(c.pkexecExit);
    EXPECT_EQ(runAndSee(admin, shell(QString::fromUtf8(c.script))), c.ending);
    EXPECT_EQ(pkexec.calls().size(), 1);
}

// Exit status 126 from pkexec counts as a dismissed prompt, and 127 as a refusal with a fixed
// message. When the command itself fails, its output and error text are joined in the order
// written, without the final newline. A failure with no text, including a killed shell, falls back
// to Admin::genericFailure.
INSTANTIATE_TEST_SUITE_P(Outcomes, AdminExit,
    ::testing::Values(ExitCase { "Success", std::nullopt, "echo fine", { Ending::Done, {} } },
        ExitCase { "DismissedPrompt", 126, "true", { Ending::Cancelled, {} } },
        ExitCase { "NotAuthorized", 127, "true",
            { Ending::Failed, QStringLiteral("Error executing command as another user: Not authorized") } },
        ExitCase { "ScriptMessageFromStandardError", std::nullopt,
            "echo 'The server profile has no valid port.' >&2; exit 1",
            { Ending::Failed, QStringLiteral("The server profile has no valid port.") } },
        ExitCase { "OutputAndErrorJoinedInOrder", std::nullopt, "echo step; echo 'It broke.' >&2; exit 3",
            { Ending::Failed, QStringLiteral("step\nIt broke.") } },
        ExitCase { "SilentFailure", std::nullopt, "exit 1", { Ending::Failed, Admin::genericFailure } },
        ExitCase { "KilledCommand", std::nullopt, "kill -9 $$", { Ending::Failed, Admin::genericFailure } }),
    [](const auto& info) { return std::string(info.param.name); });

// Points pkexec at a path inside the empty temporary directory, where nothing exists. Only the
// kind and a fragment of the message are checked.
TEST_F(AdminViaPkexec, WithoutPkexecSaysSo)
{
    Admin::Options options = viaPkexec();
    options.pkexec = dir.filePath(QStringLiteral("no-such-pkexec"));
    Admin missing(options);
    const Ending ending = runAndSee(missing, shell(QStringLiteral("true")));
    EXPECT_EQ(ending.kind, Ending::Failed);
    EXPECT_TRUE(ending.message.contains(QLatin1String("pkexec is missing"))) << ending.message.toStdString();
}

// The slow command fails after sleeping. If the runner let the quick command start meanwhile, its
// start line would land between the slow command's start and end.
TEST_F(AdminViaPkexec, RunsOneCommandAtATime)
{
    const QString log = dir.filePath(QStringLiteral("log"));
    pkexec.setEnv("LOG", log);
    // sleep 0.3 leaves a wide window for overlap, and exit 1 makes the first run throw, which
    // checks that a failure still hands the turn on.
    const QStringList slow = shell(QStringLiteral("echo start >>\"$LOG\"; sleep 0.3; echo end >>\"$LOG\"; exit 1"));
    const QStringList quick = shell(QStringLiteral("echo start >>\"$LOG\"; echo end >>\"$LOG\""));
    bool firstFailed = false;

    runTask([&] {
        // Both runs are created before either is awaited, so any waiting between them comes from
        // Admin.
        auto first = admin.run(slow, QString());
        auto second = admin.run(quick, QString());
        return both(std::move(first), std::move(second), &firstFailed);
    });

    // The second waited for the first, although the first failed.
    EXPECT_TRUE(firstFailed);
    EXPECT_EQ(TestFiles::read(log), "start\nend\nstart\nend\n");
    // And the turn was handed on: a third runs at once.
    EXPECT_EQ(runAndSee(admin, shell(QStringLiteral("true"))), Ending {});
}

// The Admin is destroyed while its run is still pending. The run must still carry its command
// through and let the task complete.
TEST_F(AdminViaPkexec, ACommandOutlivesItsRunner)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    pkexec.setEnv("OUT", out);
    auto gone = std::make_unique<Admin>(viaPkexec());
    auto task = gone->run(shell(QStringLiteral("sleep 0.2; echo done >\"$OUT\"")), QString());
    // Destroying the runner before the task is driven is the point of this test.
    gone.reset();
    // Moves the task into runTask. The file written after the sleep shows that the command ran to
    // its end.
    runTask([&] { return std::move(task); });
    EXPECT_EQ(TestFiles::read(out), "done\n");
}

// --- Directly as root ---

TEST_F(AdminViaPkexec, AlreadyRootRunsDirectlyAndA126IsNoCancellation)
{
    // A root runner does not go through pkexec, so exit status 126 comes from the command itself.
    // It is reported as a failure with its error text, not as Cancelled.
    Admin root(direct());
    EXPECT_EQ(runAndSee(root, shell(QStringLiteral("echo 'Permission denied' >&2; exit 126"))),
        (Ending { Ending::Failed, QStringLiteral("Permission denied") }));
    // The StandInPkexec records no call from the root runner.
    EXPECT_TRUE(pkexec.calls().isEmpty());
}

// Skipped unless the test process runs with effective user id 0.
TEST(AdminLive, RunsAsRootForReal)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // liveOptions must detect root by itself.
    const Admin::Options live = Admin::liveOptions();
    EXPECT_TRUE(live.alreadyRoot);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("id"));
    Admin admin(live);
    // The output path goes in as $1, after the $0 word id, which keeps it out of the script text
    // so it needs no quoting. id -u printing 0 shows the command ran as root.
    EXPECT_EQ(runAndSee(admin,
                  { QStringLiteral("/bin/bash"), QStringLiteral("-c"), QStringLiteral("id -u >\"$1\""),
                      QStringLiteral("id"), out }),
        Ending {});
    EXPECT_EQ(TestFiles::read(out), "0\n");
}

// Checks the pkexec script in TunneldProcess::fakesBin() for syntax with bash -n and for lint with
// shellcheck. Both tools have to be found on PATH.
TEST(AdminStandIn, ParsesAndPassesShellcheck)
{
    const QString path = TunneldProcess::fakesBin() + QStringLiteral("/pkexec");
    for (const QStringList& command : { QStringList { QStringLiteral("bash"), QStringLiteral("-n"), path },
             QStringList { QStringLiteral("shellcheck"), path } }) {
        QProcess process;
        // Merged channels put each tool's complaints into one readAll, which is shown when the
        // exit code is not zero.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
}
