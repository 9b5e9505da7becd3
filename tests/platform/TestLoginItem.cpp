// The login item as an XDG autostart entry under temporary XDG folders, started for real by
// GLib's launcher (as a desktop session starts autostart entries).
#include "platform/LoginItem.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace {

class LoginItemTest : public ::testing::Test
{
protected:
    TempHome home;
    QString file = LoginItem::liveFile();
    LoginItem item { file, QStringLiteral("/opt/Skerrow/bin/skerrow") };
};

} // namespace

TEST_F(LoginItemTest, LivesInTheAutostartFolderOfTheConfigHome)
{
    EXPECT_EQ(file, home.path() + QStringLiteral("/.config/autostart/skerrow.desktop"));
}

TEST_F(LoginItemTest, OnWritesAnEntryAndOffRemovesIt)
{
    EXPECT_FALSE(item.enabled());

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(TestFiles::read(file),
        "[Desktop Entry]\nType=Application\nName=Skerrow\nExec=\"/opt/Skerrow/bin/skerrow\"\nTerminal=false\n"
        "X-GNOME-Autostart-enabled=true\n");

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFileInfo::exists(file));
    // Nothing to remove is no failure.
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
}

struct EntryCase
{
    const char* name;
    const char* contents;
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchedOffByTheDesktop : public LoginItemTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(SwitchedOffByTheDesktop, CountsAsNotEnabled)
{
    ASSERT_TRUE(TestFiles::write(file, GetParam().contents));
    EXPECT_FALSE(item.enabled());
    // Switching on writes a fresh entry of ours.
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
}

INSTANTIATE_TEST_SUITE_P(Entries, SwitchedOffByTheDesktop,
    ::testing::Values(EntryCase { "Hidden", "[Desktop Entry]\nType=Application\nExec=skerrow\nHidden=true\n" },
        EntryCase {
            "GnomeDisabled", "[Desktop Entry]\nType=Application\nExec=skerrow\nX-GNOME-Autostart-enabled=false\n" },
        EntryCase { "GnomeDisabledWithBlanks",
            "[Desktop Entry]\nType=Application\nExec=skerrow\nX-GNOME-Autostart-enabled = false\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginItemTest, KeysOfOtherGroupsDoNotCount)
{
    ASSERT_TRUE(
        TestFiles::write(file, "[Desktop Entry]\nType=Application\nExec=skerrow\n[Desktop Action x]\nHidden=true\n"));
    EXPECT_TRUE(item.enabled());
}

TEST_F(LoginItemTest, AFailedWriteSaysWhyAndChangesNothing)
{
    // The autostart folder cannot be made where a file stands.
    ASSERT_TRUE(TestFiles::write(QFileInfo(file).absolutePath(), "not a folder"));
    const auto error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(item.enabled());
}

TEST_F(LoginItemTest, AFailedRemovalSaysWhyAndStaysEnabled)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may remove files from a read-only folder";
    }
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    const QString folder = QFileInfo(file).absolutePath();
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    const auto error = item.setEnabled(false);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(item.enabled());
}

struct ExecCase
{
    const char* name;
    const char* program;
    const char* exec;
};

void PrintTo(const ExecCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginItemExec : public ::testing::TestWithParam<ExecCase>
{
};

TEST_P(LoginItemExec, QuotesAndEscapesAsDesktopEntriesRequire)
{
    EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(GetParam().program)), QString::fromUtf8(GetParam().exec));
}

// A % stays %% for a launcher that follows the format to the letter; GLib's refuses such an entry
// rather than start anything else, so it is not among the launches below.
INSTANTIATE_TEST_SUITE_P(Programs, LoginItemExec,
    ::testing::Values(ExecCase { "Plain", "/opt/Skerrow/bin/skerrow", "\"/opt/Skerrow/bin/skerrow\"" },
        ExecCase { "Reserved", "/a \"b\" `c` $d", "\"/a \\\\\"b\\\\\" \\\\`c\\\\` \\\\$d\"" },
        ExecCase { "Backslash", "/a\\b", "\"/a\\\\\\\\b\"" }, ExecCase { "Percent", "/100%u", "\"/100%%u\"" },
        ExecCase { "LineBreak", "/a\nb", "\"/a\\nb\"" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- The entry started as a session starts it ---

struct FolderCase
{
    const char* name;
    const char* folder;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginItemLaunch : public LoginItemTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(LoginItemLaunch, StartsExactlyTheProgramWhateverItsPath)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    }
    // A program in a folder whose name holds what the format reserves; it records that it ran.
    const QString folder = home.file(QString::fromUtf8(GetParam().folder));
    const QString program = folder + QStringLiteral("/skerrow");
    const QString marker = home.file(QStringLiteral("started"));
    ASSERT_TRUE(TestFiles::write(program, "#!/bin/sh\necho \"$#\" >\"$MARKER\"\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    const QString pwned = home.file(QStringLiteral("pwned"));

    LoginItem launched(file, program);
    ASSERT_EQ(launched.setEnabled(true), std::nullopt);

    QProcess gio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MARKER"), marker);
    env.insert(QStringLiteral("PWNED"), pwned);
    gio.setProcessEnvironment(env);
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.start(QStringLiteral("gio"), { QStringLiteral("launch"), file });
    ASSERT_TRUE(gio.waitForFinished(20000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAll().toStdString();

    // Started with no argument (the file may exist a moment before its line is written), and
    // nothing else ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestFiles::read(marker).endsWith('\n'); }, 10000));
    EXPECT_EQ(TestFiles::read(marker), "0\n");
    EXPECT_FALSE(QFileInfo::exists(pwned));
}

INSTANTIATE_TEST_SUITE_P(Folders, LoginItemLaunch,
    ::testing::Values(FolderCase { "Blanks", "My Apps/Skerrow" }, FolderCase { "Quotes", "it's \"here\"" },
        FolderCase { "CommandSubstitution", "a$(touch $PWNED)b" },
        FolderCase { "BackslashBacktickDollar", "back\\slash `x` $HOME" },
        FolderCase { "LineBreakAndTab", "line\nbreak\ttab" }),
    [](const auto& info) { return std::string(info.param.name); });
