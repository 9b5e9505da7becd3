/*
 * Tests SystemSSH, which makes and keeps an ed25519 key pair in its folder, edits its known_hosts
 * file, and runs one command per call through an ssh program, mapping the outcome to an SSHResult
 * that is output, failed or unreachable. Tests that need no server point SystemSSH at a shell
 * script written by writeStandIn, which records its arguments, so the exact command line can be
 * checked and so can the cases where no process starts. Tests with SshServer run real commands;
 * there the time-out runs on a ManualClock, so a test can step right up to the limit, while
 * sshChildren counts live ssh children to show that processes are stopped.
 */
#include "fakes/ManualClock.h"
#include "fakes/SshServer.h"
#include "platform/LiveClock.h"
#include "provider/SSHKeyError.h"
#include "provider/SystemSSH.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// gtest calls this to print an SSHResult in failure messages: its kind and, for output and
// failure, its text.
void PrintTo(const SSHResult& result, std::ostream* out)
{
    switch (result.kind()) {
    case SSHResult::Kind::Output:
        *out << "output(\"" << result.text().toStdString() << "\")";
        break;
    case SSHResult::Kind::Failed:
        *out << "failed(\"" << result.text().toStdString() << "\")";
        break;
    case SSHResult::Kind::Unreachable:
        *out << "unreachable";
        break;
    }
}

namespace {

// Commands that run for real are timed by the real clock.
LiveClock live;

// Keeps the result of a running task, for tests that act while it runs.
std::shared_ptr<std::optional<SSHResult>> collect(QCoro::Task<SSHResult> task)
{
    // Shared so that both the returned handle and the coroutine below refer to the same slot after
    // collect returns; it stays empty until the task finishes.
    auto out = std::make_shared<std::optional<SSHResult>>();
    // The lambda captures nothing and takes the task and the pointer as parameters, because a
    // coroutine frame keeps its parameters but not the captures of a lambda object that dies at
    // the end of this statement; the inner task is started here and never awaited.
    [](QCoro::Task<SSHResult> running, std::shared_ptr<std::optional<SSHResult>> into) -> QCoro::Task<> {
        into->emplace(co_await std::move(running));
    }(std::move(task), out);
    return out;
}

// The ssh processes this test program has started and not yet reaped.
int sshChildren()
{
    int count = 0;
    const QString parent = QString::number(::getpid());
    // Each numeric folder in /proc is a process.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and the open; it is then skipped.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ..."
        const QString line = QString::fromUtf8(stat.readAll());
        // The command name may itself hold spaces or parentheses, so the last ')' marks its end;
        // the fields after it begin two characters later.
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // rest[0] is the state and rest[1] the parent pid, e.g. "1234 (ssh) S 999 ..." gives "S"
        // and "999".
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        const QString comm = line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        // Only ssh processes whose parent is this program count, and zombies (state Z) do not,
        // since they have already ended.
        if (comm == QLatin1String("ssh") && rest.size() > 1 && rest[1] == parent && rest[0] != QLatin1String("Z")) {
            ++count;
        }
    }
    return count;
}

QString readFile(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be read comes back as an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A stand-in for ssh that records its arguments, one per line with NULs, and then does what
// `body` says; for what a real server cannot show or do.
QString writeStandIn(const QTemporaryDir& dir, const QString& body)
{
    const QString path = dir.filePath(QStringLiteral("fake-ssh"));
    QFile file(path);
    // Each run overwrites the args file, so it exists only if the script was started, which tests
    // use to tell whether ssh ran.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The script writes each argument followed by a NUL, so arguments holding spaces or newlines
    // come back intact, and then runs the body.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1'\n%2\n")
                   .arg(dir.filePath(QStringLiteral("args")), body)
                   .toUtf8());
    // Only the owner may read, write and run it, and it must be executable to be started as ssh.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList recordedArguments(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(QStringLiteral("args")));
    if (!file.open(QIODevice::ReadOnly)) {
        // No file means the script never ran, so there are no arguments.
        return {};
    }
    // The trailing NUL leaves an empty last item: "a\0b\0" splits to "a", "b", "" and the last is
    // dropped.
    QStringList args = QString::fromUtf8(file.readAll()).split(QChar(0));
    args.removeLast();
    return args;
}

} // namespace

// ---- The key pair ----

TEST(SystemSSHKey, IsMadeOnFirstUseInAPrivateFolderAndReusedAfter)
{
    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("state/ssh"));
    SystemSSH ssh(dir, live);

    // runTask drives the coroutine to its end and hands back its value.
    const QString key = runTask([&] { return ssh.publicKey(); });
    EXPECT_TRUE(key.startsWith(QLatin1String("ssh-ed25519 AAAA"))) << key.toStdString();
    EXPECT_TRUE(key.endsWith(QLatin1String(" Skerrow"))) << key.toStdString();
    EXPECT_FALSE(key.contains(QLatin1Char('\n')));
    // The ssh folder, the state folder made above it, and the private key are all owner-only.
    EXPECT_EQ(TestFiles::mode(dir), 0700u);
    // The state folder around it, made here first, is private too.
    EXPECT_EQ(TestFiles::mode(temp.filePath(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(TestFiles::mode(ssh.keyPath()), 0600u);
    // The public key file holds the same line publicKey returns.
    EXPECT_EQ(readFile(ssh.keyPath() + QStringLiteral(".pub")).trimmed(), key);

    // A second call must not make a new key: the provider already holds this one.
    const QString privateKey = readFile(ssh.keyPath());
    const QString again = runTask([&] { return ssh.publicKey(); });
    EXPECT_EQ(again, key);
    EXPECT_EQ(readFile(ssh.keyPath()), privateKey);
}

TEST(SystemSSHKey, AFailingKeygenIsTheKeyError)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live);
    // ssh-keygen cannot write its public half over a folder and exits non-zero.
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("id_ed25519.pub")));
    try {
        runTask([&] { return ssh.publicKey(); });
        FAIL() << "no error";
    } catch (const SSHKeyError& error) {
        EXPECT_STREQ(error.what(), "Couldn't create the app's SSH key.");
    }
}

TEST(SystemSSHKey, AFolderThatCannotBeMadeIsThrown)
{
    QTemporaryDir temp;
    // A plain file in the path makes the folder impossible to create, so publicKey throws and no
    // key is written.
    ASSERT_TRUE(TestFiles::write(temp.filePath(QStringLiteral("file")), "not a folder"));
    SystemSSH ssh(temp.filePath(QStringLiteral("file/ssh")), live);
    EXPECT_THROW(runTask([&] { return ssh.publicKey(); }), std::exception);
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("file/ssh/id_ed25519"))));
}

// ---- Known hosts ----

TEST(SystemSSHForget, DropsEveryLineOfTheAddressAndKeepsTheRest)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live);
    ASSERT_TRUE(TestFiles::write(ssh.knownHostsPath(),
        "203.0.113.5 ssh-ed25519 AAAAone\n"
        "[203.0.113.5]:22 ssh-ed25519 AAAAtwo\n"
        "old.example,203.0.113.5 ecdsa-sha2-nistp256 AAAAthree\n"
        "203.0.113.50 ssh-ed25519 AAAAfour\n"
        "\n"
        "[203.0.113.5]:2222 ssh-ed25519 AAAAfive\n"
        "203.0.113.5\tssh-rsa AAAAsix\n"
        "other.example ssh-ed25519 AAAAseven\n"));
    // Owner-only beforehand; the rewritten file must still be 0600.
    QFile::setPermissions(ssh.knownHostsPath(), QFile::ReadOwner | QFile::WriteOwner);

    ssh.forget(QStringLiteral("203.0.113.5"));

    EXPECT_EQ(readFile(ssh.knownHostsPath()),
        QStringLiteral("203.0.113.50 ssh-ed25519 AAAAfour\n"
                       "\n"
                       "[203.0.113.5]:2222 ssh-ed25519 AAAAfive\n"
                       "other.example ssh-ed25519 AAAAseven\n"));
    EXPECT_EQ(TestFiles::mode(ssh.knownHostsPath()), 0600u);
}

TEST(SystemSSHForget, WithoutAFileOrAnAddressNothingHappens)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live);
    // With no known_hosts file, forget creates none.
    ssh.forget(QStringLiteral("203.0.113.5"));
    EXPECT_FALSE(QFile::exists(ssh.knownHostsPath()));

    const QByteArray text = "a ssh-ed25519 AAAA\n\n ssh-ed25519 AAAAnohost\n";
    ASSERT_TRUE(TestFiles::write(ssh.knownHostsPath(), text));
    // An empty address changes nothing, not even the line whose host field is empty.
    ssh.forget(QString());
    EXPECT_EQ(readFile(ssh.knownHostsPath()).toUtf8(), text);
}

TEST(SystemSSHForget, AFileThatIsNotUtf8IsLeftAsItIs)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live);
    // A comment in another encoding; the other lines' bytes must not be replaced.
    const QByteArray text = "# caf\xe9 server\n203.0.113.5 ssh-ed25519 AAAAone\nother.example ssh-ed25519 AAAAtwo\n";
    ASSERT_TRUE(TestFiles::write(ssh.knownHostsPath(), text));
    ssh.forget(QStringLiteral("203.0.113.5"));
    QFile file(ssh.knownHostsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

// ---- Running commands: what no server is needed for ----

TEST(SystemSSHRun, PassesExactlyTheOptionsAddressAndCommandAsArguments)
{
    QTemporaryDir temp;
    // A space in the folder checks that paths pass as single arguments.
    const QString dir = temp.filePath(QStringLiteral("my state/ssh"));
    SystemSSH ssh(dir, live, writeStandIn(temp, QStringLiteral("printf 'done'")));

    const QString command = QStringLiteral("cat /etc/tunnel/progress 2>/dev/null || true");
    const SSHResult result = runTask([&] { return ssh.run(command, QStringLiteral("203.0.113.5"), CancelToken()); });

    EXPECT_EQ(result, SSHResult::output(QStringLiteral("done")));
    // ssh reads whitespace in UserKnownHostsFile as separating several files, so the path is
    // quoted there; the address comes with root@ and the command follows as one final argument.
    EXPECT_EQ(recordedArguments(temp),
        (QStringList {
            QStringLiteral("-i"),
            dir + QStringLiteral("/id_ed25519"),
            QStringLiteral("-o"),
            QStringLiteral("IdentitiesOnly=yes"),
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=accept-new"),
            QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=\"") + dir + QStringLiteral("/known_hosts\""),
            QStringLiteral("-o"),
            QStringLiteral("HashKnownHosts=no"),
            QStringLiteral("-o"),
            QStringLiteral("ConnectTimeout=10"),
            QStringLiteral("-o"),
            QStringLiteral("ServerAliveInterval=5"),
            QStringLiteral("-o"),
            QStringLiteral("ServerAliveCountMax=2"),
            QStringLiteral("root@203.0.113.5"),
            command,
        }));
}

// Each parameter pairs an address with whether it may reach ssh.
class SystemSSHAddress : public testing::TestWithParam<std::pair<const char*, bool>>
{
};

TEST_P(SystemSSHAddress, OnlyPlainHostsReachSsh)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live, writeStandIn(temp, QStringLiteral("printf ok")));
    const auto [address, plain] = GetParam();
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("true"), QString::fromUtf8(address), CancelToken()); });
    if (plain) {
        EXPECT_EQ(result, SSHResult::output(QStringLiteral("ok")));
        // Index 18 follows -i, its path and eight -o pairs (2 + 16 items), so it is the root@
        // argument.
        EXPECT_EQ(recordedArguments(temp).value(18), QStringLiteral("root@") + QString::fromUtf8(address));
    } else {
        EXPECT_EQ(result, SSHResult::unreachable());
        EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("args")))) << "ssh was started";
    }
}

// Refused are the empty address, any starting with a dash that ssh would read as an option, and
// any holding a space, a user part, shell characters or a newline; names and IPv6 pass. The
// generator gives names like case0 because the addresses are not valid test names.
INSTANTIATE_TEST_SUITE_P(Addresses, SystemSSHAddress,
    testing::Values(std::pair { "203.0.113.5", true }, std::pair { "server-1.example.com", true },
        std::pair { "2001:db8::5", true }, std::pair { "", false },
        std::pair { "-oProxyCommand=touch /tmp/owned", false }, std::pair { "-v", false },
        std::pair { "host -oProxyCommand=x", false }, std::pair { "evil@203.0.113.5", false },
        std::pair { "203.0.113.5;reboot", false }, std::pair { "$(reboot)", false },
        std::pair { "203.0.113.5\n-oX=y", false }),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SystemSSHRun, ACancelledCallerGetsUnreachableAndNoProcessStarts)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live, writeStandIn(temp, QStringLiteral("printf ok")));
    CancelToken token;
    // Cancelled before the call, so nothing is started.
    token.cancel();
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("true"), QStringLiteral("203.0.113.5"), token); });
    EXPECT_EQ(result, SSHResult::unreachable());
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("args"))));
}

TEST(SystemSSHRun, AnEmptyCommandIsNotSentBecauseSshWouldOpenALoginShell)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live, writeStandIn(temp, QStringLiteral("printf ok")));
    // A whitespace-only command is refused as failed before any process starts.
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("  "), QStringLiteral("203.0.113.5"), CancelToken()); });
    EXPECT_TRUE(result.isFailed());
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("args"))));
}

TEST(SystemSSHRun, SshThatCannotStartIsUnreachable)
{
    QTemporaryDir temp;
    ManualClock clock;
    // A program path that does not exist; zero sleepers afterwards means the time-out wait did not
    // outlive the call.
    SystemSSH ssh(temp.path(), clock, temp.filePath(QStringLiteral("no-such-ssh")));
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("true"), QStringLiteral("203.0.113.5"), CancelToken()); });
    EXPECT_EQ(result, SSHResult::unreachable());
    EXPECT_EQ(clock.sleepers(), 0) << "the time-out outlived the call";
}

TEST(SystemSSHRun, SshKilledBySignalIsUnreachable)
{
    QTemporaryDir temp;
    // The script prints and then kills itself; the partial output is dropped and the result is
    // unreachable.
    SystemSSH ssh(temp.path(), live, writeStandIn(temp, QStringLiteral("echo partial; kill -9 $$")));
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("true"), QStringLiteral("203.0.113.5"), CancelToken()); });
    EXPECT_EQ(result, SSHResult::unreachable());
}

TEST(SystemSSHRun, AClosedPortIsUnreachable)
{
    QTemporaryDir temp;
    SystemSSH ssh(temp.path(), live);
    // The key is made first so ssh has an identity file; the closed address then refuses the
    // connection.
    runTask([&] { return ssh.publicKey(); });
    const SSHResult result
        = runTask([&] { return ssh.run(QStringLiteral("true"), SshServer::closedAddress(), CancelToken()); });
    EXPECT_EQ(result, SSHResult::unreachable());
}

// ---- The test server itself ----

TEST(SshServerFixture, DoesNotOutliveATestProgramThatDies)
{
    const QString reason = SshServer::unavailableReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir temp;
    const QString addressFile = temp.filePath(QStringLiteral("address"));
    // The block runs in a child process that aborts with the server still up; the child writes the
    // server's address to a file so this process can check that the port is closed afterwards.
    EXPECT_DEATH(
        {
            // The server's own folder goes inside ours, which this test removes afterwards.
            qputenv("TMPDIR", QFile::encodeName(temp.path()));
            SshServer server;
            if (server.start()) {
                QFile file(addressFile);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(server.address().toUtf8());
                }
            }
            std::abort();
        },
        "");
    const QString address = readFile(addressFile);
    ASSERT_FALSE(address.isEmpty()) << "the server did not start";
    // One try waits up to 2 s and passes only on a refused connection; qWaitFor retries for up to
    // 10 s.
    const auto refused = [&] {
        QTcpSocket socket;
        socket.connectToHost(address, 22);
        return !socket.waitForConnected(2000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
    };
    EXPECT_TRUE(QTest::qWaitFor(refused, 10000)) << "sshd still listens on " << address.toStdString();
}

// ---- Running commands against a real sshd ----

class SystemSSHServer : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = SshServer::unavailableReason();
        if (!reason.isEmpty()) {
            GTEST_SKIP() << reason.toStdString();
        }
        ASSERT_TRUE(temp.isValid());
        // The server starts before SystemSSH is made so that the key can be authorized at once.
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        // The ManualClock makes the time-out fire only when a test advances it.
        ssh = std::make_unique<SystemSSH>(temp.filePath(QStringLiteral("ssh")), clock);
        server.authorize(runTask([&] { return ssh->publicKey(); }));
    }

    SSHResult run(const QString& command, CancelToken token = CancelToken())
    {
        // 60 s caps how long runTask waits for a call.
        return runTask([&] { return ssh->run(command, server.address(), token); }, 60s);
    }

    // The remote command creates this file to show it has started.
    QString marker() const { return temp.filePath(QStringLiteral("started")); }

    QTemporaryDir temp;
    ManualClock clock;
    SshServer server;
    std::unique_ptr<SystemSSH> ssh;
};

TEST_F(SystemSSHServer, FirstContactRecordsTheHostKeyAndRunsTheCommand)
{
    // The command runs as root, so id -u prints 0; the host key is recorded in plain form because
    // hashing is turned off.
    EXPECT_EQ(run(QStringLiteral("echo hello; id -u")), SSHResult::output(QStringLiteral("hello\n0\n")));
    EXPECT_EQ(
        readFile(ssh->knownHostsPath()), server.address() + QLatin1Char(' ') + server.hostKey() + QLatin1Char('\n'));
    // Zero sleepers means the time-out wait was dropped once the call ended.
    EXPECT_EQ(clock.sleepers(), 0) << "the time-out outlived the call";
}

TEST_F(SystemSSHServer, AChangedHostKeyIsUnreachableUntilForgotten)
{
    ASSERT_TRUE(run(QStringLiteral("true")).isOutput());
    const QString oldKey = server.hostKey();
    ASSERT_TRUE(server.restartWithNewHostKey()) << server.error().toStdString();
    ASSERT_NE(server.hostKey(), oldKey);

    // After the host key changes, the recorded key no longer matches, so ssh refuses and the call
    // is unreachable.
    EXPECT_EQ(run(QStringLiteral("echo reached")), SSHResult::unreachable());

    ssh->forget(server.address());
    // Once forgotten, accept-new records the new key and the command runs.
    EXPECT_EQ(run(QStringLiteral("echo reached")), SSHResult::output(QStringLiteral("reached\n")));
    EXPECT_EQ(
        readFile(ssh->knownHostsPath()), server.address() + QLatin1Char(' ') + server.hostKey() + QLatin1Char('\n'));
}

TEST_F(SystemSSHServer, AnUnknownKeyIsUnreachable)
{
    // Only a key other than this client's is authorized, so logging in fails.
    server.authorize(
        QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBdo0Jc3OZ0Xv0dfcEmZ4gOpCeDXfGUSjXzC0zA3O8oN other"));
    EXPECT_EQ(run(QStringLiteral("echo reached")), SSHResult::unreachable());
}

TEST_F(SystemSSHServer, RemoteOutcomesMapToResults)
{
    // One server for a table of commands: each row is what the builder may meet.
    const std::vector<std::pair<QString, SSHResult>> rows {
        { QStringLiteral("printf 'line\\n'"), SSHResult::output(QStringLiteral("line\n")) },
        { QStringLiteral("printf '  two\\nlines  '"), SSHResult::output(QStringLiteral("  two\nlines  ")) },
        { QStringLiteral("true"), SSHResult::output(QString()) },
        { QStringLiteral("printf 'h\\303\\251 \\342\\234\\223'"), SSHResult::output(QStringLiteral("hé ✓")) },
        { QStringLiteral("cat /nonexistent/file 2>/dev/null || true"), SSHResult::output(QString()) },
        { QStringLiteral("echo 'no such file' >&2; exit 1"), SSHResult::failed(QStringLiteral("no such file")) },
        { QStringLiteral("echo out; printf '\\n  first\\nsecond \\n\\n' >&2; exit 3"),
            SSHResult::failed(QStringLiteral("first\nsecond")) },
        { QStringLiteral("exit 2"), SSHResult::failed(QString()) },
        { QStringLiteral("echo printed; echo said >&2; exit 255"), SSHResult::unreachable() },
        // The command is one argument for the remote shell; local quoting never enters.
        { QStringLiteral("echo \"$0\" | grep -c sh; echo '$HOME;`x`'"),
            SSHResult::output(QStringLiteral("1\n$HOME;`x`\n")) },
    };
    // Stdout comes back untouched on exit 0; another exit is failed with stderr trimmed, e.g. "\n
    // first\nsecond \n\n" becomes "first\nsecond", and stdout is dropped; 255, which ssh uses for
    // its own errors, is unreachable.
    for (const auto& [command, expected] : rows) {
        EXPECT_EQ(run(command), expected) << command.toStdString();
    }
}

TEST_F(SystemSSHServer, LargeOutputArrivesWhole)
{
    // Far more than a pipe holds: ssh must be drained while it runs.
    const SSHResult result = run(QStringLiteral("head -c 4000000 /dev/zero | tr '\\000' a"));
    ASSERT_TRUE(result.isOutput());
    EXPECT_EQ(result.text().size(), 4'000'000);
    EXPECT_EQ(result.text().count(QLatin1Char('a')), 4'000'000);
}

TEST_F(SystemSSHServer, AHungCommandIsKilledAtTheTimeLimit)
{
    // Prints now and then so that the remote loop ends once nobody reads it any more.
    const QString command = QStringLiteral("touch '%1'; while :; do sleep 0.2; echo; done").arg(marker());
    // collect starts the call and returns at once, so the test can act while it runs.
    auto result = collect(ssh->run(command, server.address(), CancelToken()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, 20000));
    EXPECT_EQ(sshChildren(), 1);

    // One millisecond short of the limit the call is still running; the next millisecond ends it
    // as unreachable and the ssh child must go.
    clock.advance(SystemSSH::timeout - 1ms);
    EXPECT_FALSE(result->has_value()) << "ended before its time limit";
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 5000));
    EXPECT_EQ(**result, SSHResult::unreachable());
    EXPECT_TRUE(QTest::qWaitFor([] { return sshChildren() == 0; }, 10000)) << "ssh still runs";
}

TEST_F(SystemSSHServer, CancellingEndsTheCallAtOnceAndStopsSsh)
{
    const QString command = QStringLiteral("touch '%1'; while :; do sleep 0.2; echo; done").arg(marker());
    CancelToken token;
    auto result = collect(ssh->run(command, server.address(), token));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, 20000));
    EXPECT_EQ(sshChildren(), 1);

    // Cancelling ends the call with no clock advance and stops ssh.
    token.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 15000));
    EXPECT_EQ(**result, SSHResult::unreachable());
    EXPECT_TRUE(QTest::qWaitFor([] { return sshChildren() == 0; }, 10000)) << "ssh still runs";
    EXPECT_EQ(clock.sleepers(), 0) << "the time-out outlived the call";
}

TEST_F(SystemSSHServer, TheCallOutlivesItsRunner)
{
    // The builder may drop the runner while a command is under way; the command still ends.
    auto result = collect(ssh->run(QStringLiteral("sleep 0.3; echo late"), server.address(), CancelToken()));
    // Destroying SystemSSH while the call runs must not end it; its result still arrives.
    ssh.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 20000));
    EXPECT_EQ(**result, SSHResult::output(QStringLiteral("late\n")));
}
