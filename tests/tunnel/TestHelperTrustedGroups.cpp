// Folders and files that their group may write, judged with real accounts and groups: where the
// group is its owner's alone (the private group every account gets, with the login umask 002 that
// goes with it), root takes the bundle; where anyone else is in it, or no one, it does not. Each
// case is judged twice, on the same folders: by the application before it asks for the password
// (TrustedPath, for the install script and the engine) and by the install script itself, run as
// root. The accounts live in an account database of the test's own (with-accounts.sh).
#include "fakes/HelperRoot.h"
#include "fakes/SampleProfile.h"
#include "fakes/ThrowAwayAccounts.h"
#include "platform/TrustedPath.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HelperTrustedGroups : public HelperRoot
{
public:
    ThrowAwayAccounts accounts;
    QString homes = dir.filePath(QStringLiteral("home"));
    // The installing user and a second account, each with a private group.
    ThrowAwayAccounts::Account me;
    ThrowAwayAccounts::Account other;
    // The bundle's resource folder the case lays out; its engine is found beside it.
    QString resources;

    void SetUp() override
    {
        const QString why = ThrowAwayAccounts::unavailableReason();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        HelperRoot::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(QDir().mkpath(homes));
        ASSERT_EQ(::chmod(QFile::encodeName(homes).constData(), 0755), 0);
        const auto mine = accounts.addAccount(QStringLiteral("skerrow-user"), homes);
        const auto theirs = accounts.addAccount(QStringLiteral("skerrow-other"), homes);
        ASSERT_TRUE(mine && theirs);
        me = *mine;
        other = *theirs;
        user = me.name;
        resources = bundle.resources();
    }

    [[nodiscard]] QString engine() const
    {
        return QFileInfo(resources).dir().absoluteFilePath(QStringLiteral("../libexec/skerrow/sing-box"));
    }

    // The bundle put into ~/.local by the user under umask 002, the way an install or an unpacked
    // archive does where the login umask is 002: folders 0775, files 0664 and programs 0775, all of
    // the user's private group.
    void layOutInHome()
    {
        const QString local = me.home + QStringLiteral("/.local");
        // The archive carries every mode bit, for the umask to take away.
        ASSERT_TRUE(ThrowAwayAccounts::runAs(me,
            QStringLiteral("umask 002 && mkdir -p \"$2\" && tar -C \"$1\" --mode=a+rwX -cf - share libexec "
                           "| tar -C \"$2\" -xf -"),
            { bundle.path(QString()), local }));
        resources = local + QStringLiteral("/share/skerrow");
        ASSERT_EQ(FileMode::of(local).mode, 0775u);
        ASSERT_EQ(FileMode::of(resources + QStringLiteral("/tunneld.sh")).mode, 0775u);
        ASSERT_EQ(FileMode::of(resources + QStringLiteral("/client-config.jq")).mode, 0664u);
    }

    // The bundle as root unpacks it from an archive that keeps its modes: folders 0775, files
    // 0664 and programs 0775, of group root.
    void layOutAsRootsArchive()
    {
        const QString top = bundle.path(QString());
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            setMode(entry.filePath(), entry.isDir() || entry.isExecutable() ? 0775 : 0664);
        }
        setMode(top, 0775);
    }

    static gid_t groupOf(const QString& name)
    {
        const struct group* found = ::getgrnam(name.toLocal8Bit().constData());
        return found != nullptr ? found->gr_gid : gid_t(-1);
    }
};

struct GroupCase
{
    const char* name;
    std::function<void(HelperTrustedGroups&)> arrange;
    bool trusted;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupTrust : public HelperTrustedGroups, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(GroupTrust, BothSidesAgree)
{
    GetParam().arrange(*this);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const QString script = resources + QStringLiteral("/install-helper.sh");
    ASSERT_TRUE(QFileInfo::exists(engine()));
    EXPECT_EQ(TrustedPath::isTrusted(script, me.uid), GetParam().trusted) << "the install script";
    EXPECT_EQ(TrustedPath::isTrusted(engine(), me.uid), GetParam().trusted) << "the engine";

    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    const ProcessResult result = installFile(profileFile, resources);
    if (GetParam().trusted) {
        ASSERT_EQ(result.code, 0) << result.output.toStdString();
        EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/sing-box")), TestFiles::read(engine()));
        EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/owner")), me.name.toUtf8() + '\n');
    } else {
        EXPECT_NE(result.code, 0);
        EXPECT_EQ(result.output.trimmed(), exposedText);
        EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    }
}

// Whether group root holds root alone here, as on a stock Debian system: no one listed, and no
// other account whose primary group it is.
bool rootsGroupIsRootsAlone()
{
    const struct group* root = ::getgrgid(0);
    if (root == nullptr || (root->gr_mem != nullptr && root->gr_mem[0] != nullptr)) {
        return false;
    }
    bool alone = true;
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        alone = alone && (account->pw_gid != 0 || account->pw_uid == 0);
    }
    ::endpwent();
    return alone;
}

void rootsArchive(HelperTrustedGroups& t)
{
    if (!rootsGroupIsRootsAlone()) {
        GTEST_SKIP() << "group root here holds other accounts than root";
    }
    t.layOutAsRootsArchive();
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupTrust,
    ::testing::Values(GroupCase { "privateGroupUnderUmask002", [](HelperTrustedGroups& t) { t.layOutInHome(); }, true },
        // The user's group listing the user, too, is still the user's alone.
        GroupCase { "privateGroupThatListsItsOwnAccount",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                ASSERT_TRUE(t.accounts.join(t.me.name, t.me.name));
            },
            true },
        GroupCase { "privateGroupASecondAccountJoined",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                ASSERT_TRUE(t.accounts.join(t.other.name, t.me.name));
            },
            false },
        GroupCase { "privateGroupIsAnotherAccountsPrimaryToo",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                ASSERT_TRUE(t.accounts.addAccount(QStringLiteral("skerrow-third"), t.homes, t.me.name));
            },
            false },
        GroupCase { "folderOfAnotherAccountsPrivateGroup",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                t.setGroup(t.me.home + QStringLiteral("/.local"), t.other.gid);
            },
            false },
        // Such groups usually exist for set-group-ID programs.
        GroupCase { "folderOfAGroupWithNoMember",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                const auto empty = t.accounts.addGroup(QStringLiteral("skerrow-empty"));
                ASSERT_TRUE(empty);
                t.setGroup(t.me.home + QStringLiteral("/.local"), *empty);
            },
            false },
        GroupCase { "folderOfTheUsersGroupSharedWithOthers",
            [](HelperTrustedGroups& t) {
                t.layOutInHome();
                ASSERT_TRUE(t.accounts.join(t.me.name, QStringLiteral("users")));
                ASSERT_TRUE(t.accounts.join(t.other.name, QStringLiteral("users")));
                t.setGroup(t.me.home + QStringLiteral("/.local"), t.groupOf(QStringLiteral("users")));
            },
            false },
        GroupCase { "rootsArchiveOfGroupRoot", rootsArchive, true },
        GroupCase { "rootsArchiveOnceGroupRootListsAnother",
            [](HelperTrustedGroups& t) {
                rootsArchive(t);
                ASSERT_TRUE(t.accounts.join(t.other.name, QStringLiteral("root")));
            },
            false },
        // The group is the user's alone, but the folder is root's: the user could change what
        // root's folder holds.
        GroupCase { "rootsFolderOfTheUsersPrivateGroup",
            [](HelperTrustedGroups& t) {
                rootsArchive(t);
                t.setGroup(t.bundle.path(QString()), t.me.gid);
            },
            false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
