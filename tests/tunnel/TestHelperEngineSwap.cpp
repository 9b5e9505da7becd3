// The helper's install script run for real, as root, again and again while another process swaps
// the bundle's engine for a link back and forth: root copies the user's engine or nothing, never
// what the link leads to.
#include "fakes/HelperRoot.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <new>
#include <ostream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Swaps two names in a folder for each other, again and again, as `account`, in a process of its
// own, until it is destroyed.
class Swapper
{
public:
    Swapper(const QString& first, const QString& second, uid_t account)
        : m_swaps(static_cast<std::atomic<long>*>(
            ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)))
    {
        if (m_swaps == MAP_FAILED) {
            m_swaps = nullptr;
            return;
        }
        new (m_swaps) std::atomic<long>(0);
        const QByteArray a = QFile::encodeName(first);
        const QByteArray b = QFile::encodeName(second);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here: the test's other threads did not come along. A test
            // that dies takes the swapper with it (asked for once the account changed, which
            // would clear it).
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, account, account, account) != 0
                || ::syscall(SYS_setresuid, account, account, account) != 0
                || ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != parent) {
                ::_exit(1);
            }
            // Every rename takes a lock that path look-ups all over the machine wait on: a short
            // pause between swaps lets the install's own look-ups through, and still swaps
            // thousands of times in each run of the install.
            const timespec pause { 0, 20000 };
            for (long i = 0; i < 10L * 1000 * 1000; ++i) {
                if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) {
                    m_swaps->fetch_add(1, std::memory_order_relaxed);
                }
                ::syscall(SYS_nanosleep, &pause, nullptr);
            }
            ::_exit(0);
        }
    }

    ~Swapper()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_swaps != nullptr) {
            ::munmap(m_swaps, sizeof(std::atomic<long>));
        }
    }

    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    [[nodiscard]] bool running() const { return m_pid > 0 && m_swaps != nullptr; }
    [[nodiscard]] long swaps() const { return m_swaps != nullptr ? m_swaps->load() : 0; }

private:
    std::atomic<long>* m_swaps = nullptr;
    pid_t m_pid = -1;
};

struct SwapCase
{
    const char* name;
    uid_t swapper; // who owns the engine's folder and swaps in it
    QString refusal; // what a refused round says
    bool mayInstall;
};

void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperEngineSwap : public HelperRoot, public ::testing::WithParamInterface<SwapCase>
{
};

// The engine is swapped for a link to a file only root may read, back and forth, while the
// install runs again and again: a copy made through the link would hand that file, mode 0755,
// to everyone.
TEST_P(HelperEngineSwap, RootNeverCopiesWhatALinkLeadsTo)
{
    const SwapCase& c = GetParam();
    const QByteArray secret("the root-only secret\n");
    const QString rootOnly = dir.filePath(QStringLiteral("root-only"));
    ASSERT_TRUE(TestFiles::write(rootOnly, secret));
    setMode(rootOnly, 0600);

    const QString folder = bundle.path(QStringLiteral("libexec/skerrow"));
    const QString decoy = folder + QStringLiteral("/decoy");
    ASSERT_EQ(::symlink(QFile::encodeName(rootOnly).constData(), QFile::encodeName(decoy).constData()), 0);
    for (const QString& path : { folder, bundle.engine(), decoy }) {
        setOwner(path, c.swapper);
    }
    const QByteArray engine = TestFiles::read(bundle.engine());

    const Swapper swapper(bundle.engine(), decoy, c.swapper);
    ASSERT_TRUE(swapper.running());
    int installed = 0;
    constexpr int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
        const ProcessResult result = install();
        const QByteArray copied = TestFiles::read(helperDir + QStringLiteral("/bin/sing-box"));
        ASSERT_FALSE(copied.contains(secret)) << "round " << round;
        ASSERT_FALSE(result.output.contains(QString::fromLatin1(secret.trimmed()))) << "round " << round;
        if (result.code == 0) {
            ++installed;
            ASSERT_TRUE(c.mayInstall) << "round " << round;
            ASSERT_EQ(copied, engine) << "round " << round;
        } else {
            ASSERT_EQ(result.output.trimmed(), c.refusal) << "round " << round;
        }
    }
    EXPECT_GT(swapper.swaps(), 0) << "the names were never swapped";
    std::cout << installed << " of " << rounds << " rounds installed, " << swapper.swaps() << " swaps\n";
    if (!c.mayInstall) {
        EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Swappers, HelperEngineSwap,
    ::testing::Values(
        // Whoever can swap names in the engine's folder could choose the engine: always refused.
        SwapCase { "anotherAccount", HelperRoot::otherAccount, HelperRoot::exposedText, false },
        // The user's own folder: root installs the user's engine or nothing, never the link's target.
        SwapCase { "theUser", HelperRoot::userId, HelperRoot::missingText, true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
