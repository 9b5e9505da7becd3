// Whether a file root will run can be chosen by an account other than root and the user, on real
// folders whose owners and modes each case sets (as root).
#include "platform/TrustedPath.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t user = 1234;
constexpr uid_t other = 4242;

class TrustedPathTest : public ::testing::Test
{
public:
    QTemporaryDir dir;
    // dir/app/share/install.sh, the folders root's and closed to others' writes.
    QString app = dir.filePath(QStringLiteral("app"));
    QString share = app + QStringLiteral("/share");
    QString script = share + QStringLiteral("/install.sh");

    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the cases give files to other accounts";
        }
        ASSERT_TRUE(TestFiles::write(script, "#!/bin/bash\n"));
        for (const QString& path : { dir.path(), app, share }) {
            mode(path, 0755);
        }
        mode(script, 0755);
    }

    static void owner(const QString& path, uid_t uid)
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0);
    }
    // A group the account database doesn't know: no one can say who is in it. Groups that
    // accounts are in are judged with accounts of their own (TestHelperTrustedGroups).
    static void unknownGroupMayWrite(const QString& path)
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid_t(-1), other), 0);
        mode(path, QFileInfo(path).isDir() ? 0775 : 0664);
    }
    static void mode(const QString& path, mode_t bits)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), bits), 0);
    }
};

TEST_F(TrustedPathTest, TheTemporaryFolderMayLieOnTheWay)
{
    // QTemporaryDir's folder is in /tmp: root's, sticky and open to all.
    EXPECT_TRUE(TrustedPath::isTrusted(script, user));
    EXPECT_TRUE(TrustedPath::isTrusted(script, 0));
}

struct PathCase
{
    const char* name;
    std::function<void(TrustedPathTest&)> arrange;
    bool trusted;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrustedPathCases : public TrustedPathTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(TrustedPathCases, DecidesForTheUser)
{
    GetParam().arrange(*this);
    EXPECT_EQ(TrustedPath::isTrusted(script, user), GetParam().trusted);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedPathCases,
    ::testing::Values(PathCase { "usersOwn",
                          [](TrustedPathTest& t) {
                              for (const QString& path : { t.app, t.share, t.script }) {
                                  TrustedPathTest::owner(path, user);
                              }
                          },
                          true },
        PathCase { "rootsStickyFolder", [](TrustedPathTest& t) { TrustedPathTest::mode(t.app, 01777); }, true },
        PathCase { "fileOfAnother", [](TrustedPathTest& t) { TrustedPathTest::owner(t.script, other); }, false },
        PathCase { "fileWritableByAnUnknownGroup",
            [](TrustedPathTest& t) { TrustedPathTest::unknownGroupMayWrite(t.script); }, false },
        PathCase { "fileWritableByAll", [](TrustedPathTest& t) { TrustedPathTest::mode(t.script, 0757); }, false },
        // The sticky bit keeps others from moving a file, not from writing into it.
        PathCase {
            "stickyFileWritableByAll", [](TrustedPathTest& t) { TrustedPathTest::mode(t.script, 01777); }, false },
        PathCase { "folderOfAnother", [](TrustedPathTest& t) { TrustedPathTest::owner(t.app, other); }, false },
        PathCase { "stickyFolderOfAnother",
            [](TrustedPathTest& t) {
                TrustedPathTest::owner(t.app, other);
                TrustedPathTest::mode(t.app, 01777);
            },
            false },
        PathCase { "usersStickyFolderOpenToAll",
            [](TrustedPathTest& t) {
                TrustedPathTest::owner(t.app, user);
                TrustedPathTest::mode(t.app, 01777);
            },
            false },
        PathCase { "folderWritableByAnUnknownGroup",
            [](TrustedPathTest& t) { TrustedPathTest::unknownGroupMayWrite(t.share); }, false },
        // A link is judged by where it leads, and the way there.
        PathCase { "linkToAFolderOfAnother",
            [](TrustedPathTest& t) {
                const QString elsewhere = t.dir.filePath(QStringLiteral("elsewhere"));
                ASSERT_TRUE(QDir().rename(t.share, elsewhere));
                TrustedPathTest::owner(elsewhere, other);
                ASSERT_TRUE(QFile::link(elsewhere, t.share));
            },
            false },
        PathCase { "linkToAFolderOfRoots",
            [](TrustedPathTest& t) {
                const QString elsewhere = t.dir.filePath(QStringLiteral("elsewhere"));
                ASSERT_TRUE(QDir().rename(t.share, elsewhere));
                ASSERT_TRUE(QFile::link(elsewhere, t.share));
            },
            true },
        PathCase { "missing", [](TrustedPathTest& t) { ASSERT_TRUE(QFile::remove(t.script)); }, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
