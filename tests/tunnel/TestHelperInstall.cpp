// The helper's install script run for real, as root, against a temporary root folder: the files
// it leaves, what a reinstall keeps, and the profiles, users and resources it refuses.
#include "fakes/HelperRoot.h"
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/FileMode.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// HelperRoot provides the temporary root folder, the bundle, install(), installFile(), tree() and
// the owner and mode setters that these tests use.
class HelperInstall : public HelperRoot
{
};

// tree() is compared whole, so any file beyond this list fails the test as much as a missing one.
TEST_F(HelperInstall, LeavesExactlyTheFilesTheApplicationReliesOn)
{
    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();

    const FileMode rootDir { QStringLiteral("root"), 0755u };
    // Only the state folder and its desired file belong to the user. Everything else is root's,
    // and the profile is readable by root alone (0600).
    const QMap<QString, FileMode> expected {
        { QStringLiteral("/etc"), rootDir },
        { QStringLiteral("/etc/systemd"), rootDir },
        { QStringLiteral("/etc/systemd/system"), rootDir },
        { QStringLiteral("/etc/systemd/system/skerrow-helper.service"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var"), rootDir },
        { QStringLiteral("/var/lib"), rootDir },
        { QStringLiteral("/var/lib/skerrow"), rootDir },
        { QStringLiteral("/var/lib/skerrow/bin"), rootDir },
        { QStringLiteral("/var/lib/skerrow/bin/tunneld.sh"), { QStringLiteral("root"), 0755u } },
        { QStringLiteral("/var/lib/skerrow/bin/client-config.jq"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var/lib/skerrow/bin/sing-box"), { QStringLiteral("root"), 0755u } },
        { QStringLiteral("/var/lib/skerrow/bin/sing-box.sha256"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var/lib/skerrow/run"), rootDir },
        { QStringLiteral("/var/lib/skerrow/state"), { user, 0755u } },
        { QStringLiteral("/var/lib/skerrow/state/desired"), { user, 0644u } },
        { QStringLiteral("/var/lib/skerrow/server.json"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var/lib/skerrow/profile.json"), { QStringLiteral("root"), 0600u } },
        { QStringLiteral("/var/lib/skerrow/owner"), { QStringLiteral("root"), 0644u } },
    };
    EXPECT_EQ(tree(), expected);

    // The script and the jq file must be byte-for-byte copies of the resources.
    for (const QString& name : { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") }) {
        EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/") + name),
            TestFiles::read(TunneldProcess::resource(name)))
            << name.toStdString();
    }
    // The service runs the bundle's engine from a folder only root can write, never the
    // bundle's own file, which its user can change.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/sing-box")), TestFiles::read(bundle.engine()));
    // Beside it what the application compares at launch instead of the engine's bytes.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/sing-box.sha256")),
        QCryptographicHash::hash(TestFiles::read(bundle.engine()), QCryptographicHash::Sha256).toHex() + '\n');
    EXPECT_EQ(
        TestFiles::read(unitFile), TestFiles::read(TunneldProcess::resource(QStringLiteral("skerrow-helper.service"))));
    EXPECT_EQ(QJsonDocument::fromJson(TestFiles::read(helperDir + QStringLiteral("/server.json"))).object(),
        (QJsonObject { { QStringLiteral("name"), QStringLiteral("Tokyo") },
            { QStringLiteral("server"), QStringLiteral("203.0.113.7") }, { QStringLiteral("port"), 443 } }));
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/profile.json")), SampleProfile::json());
    // A fresh install leaves the tunnel off until the application asks for a mode.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "off\n");
    // The owner file holds the user the install ran for, here the fixture's user, followed by a
    // newline.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/owner")), "nobody\n");
    // The order matters: the unit is reloaded before it is enabled and restarted.
    EXPECT_EQ(TestFiles::read(systemctlLog),
        "daemon-reload\nenable skerrow-helper.service\nrestart skerrow-helper.service\n");
    // The application's temporary file is left for the application to move or delete.
    EXPECT_TRUE(QFileInfo::exists(profileFile));
}

// Reads the unit resource itself. ExecStart must name the root-owned copy under /var/lib/skerrow,
// and Restart=always must be set.
TEST_F(HelperInstall, TheServiceRunsOnlyTheRootOwnedCopy)
{
    const QString unit
        = QString::fromUtf8(TestFiles::read(TunneldProcess::resource(QStringLiteral("skerrow-helper.service"))));
    EXPECT_TRUE(unit.contains(QLatin1String("\nExecStart=/bin/bash /var/lib/skerrow/bin/tunneld.sh\n")));
    EXPECT_TRUE(unit.contains(QLatin1String("\nRestart=always\n")));
}

struct DesiredKept
{
    const char* name;
    // nullopt means no desired file exists before the reinstall.
    std::optional<QByteArray> before;
    QByteArray after;
};

void PrintTo(const DesiredKept& c, std::ostream* os)
{
    *os << c.name;
}

class HelperReinstall : public HelperInstall, public ::testing::WithParamInterface<DesiredKept>
{
};

// Installs once, replaces the desired file with the case's content (or with nothing), and installs
// again. Only the words global and smart survive; anything else, and a missing file, becomes
// "off". The result must be a regular file, not a link.
TEST_P(HelperReinstall, KeepsOnlyAValidDesiredWord)
{
    ASSERT_EQ(install().code, 0);
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    if (GetParam().before) {
        ASSERT_TRUE(TestFiles::write(desired, *GetParam().before));
    }
    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(TestFiles::read(desired), GetParam().after);
    EXPECT_EQ(FileMode::of(desired).link, false);
}

INSTANTIATE_TEST_SUITE_P(Words, HelperReinstall,
    ::testing::Values(DesiredKept { "global", QByteArray("global\n"), "global\n" },
        DesiredKept { "smart", QByteArray("smart\n"), "smart\n" },
        DesiredKept { "garbage", QByteArray("rm -rf /\n"), "off\n" }, DesiredKept { "missing", std::nullopt, "off\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// A link planted in the user's state folder points at a file holding a valid word. The reinstall
// must put a plain "off" file in its place and leave the link's target untouched, in both content
// and owner.
TEST_F(HelperInstall, ReplacesALinkPlantedAsTheDesiredFile)
{
    ASSERT_EQ(install().code, 0);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(TestFiles::write(outside, "global\n"));
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    ASSERT_TRUE(QFile::link(outside, desired));
    ASSERT_EQ(install().code, 0);
    EXPECT_FALSE(FileMode::of(desired).link);
    EXPECT_EQ(TestFiles::read(desired), "off\n");
    EXPECT_EQ(TestFiles::read(outside), "global\n");
    // The test runs as root, so the file it wrote is root's. An unchanged owner shows the install
    // didn't recreate it.
    EXPECT_EQ(FileMode::of(outside).owner, QStringLiteral("root"));
}

TEST_F(HelperInstall, ReadsTheStateFolderWithTheUsersRightsOnly)
{
    ASSERT_EQ(install().code, 0);
    // A file the user may not read, planted in the user's folder as a hard link: root would
    // read a valid word through it and keep it; the user's rights see nothing.
    const QString secret = dir.filePath(QStringLiteral("root-only"));
    ASSERT_TRUE(TestFiles::write(secret, "global\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    // A hard link shares the root-only file's inode. Read with root's rights it would yield
    // "global" and be kept; read with the user's rights it fails, and the word becomes "off".
    ASSERT_TRUE(::link(QFile::encodeName(secret).constData(), QFile::encodeName(desired).constData()) == 0);

    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(TestFiles::read(desired), "off\n");
    // The desired file is a new user-owned 0644 file, while the linked file keeps its word, owner
    // and mode.
    EXPECT_EQ(FileMode::of(desired), (FileMode { user, 0644u }));
    EXPECT_EQ(TestFiles::read(secret), "global\n");
    EXPECT_EQ(FileMode::of(secret), (FileMode { QStringLiteral("root"), 0600u }));
}

// The profile path is given by the user: the install must read it only as far as the user could.
TEST_F(HelperInstall, RefusesAProfileTheUserCannotRead)
{
    // The path comes from the user: a file only root may read must not get through.
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    ASSERT_EQ(::chmod(QFile::encodeName(profileFile).constData(), 0600), 0);
    const ProcessResult result = installFile(profileFile, bundle.resources(), false);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The server profile couldn't be read.")))
        << result.output.toStdString();
    EXPECT_TRUE(tree().isEmpty());
}

TEST_F(HelperInstall, ShellTextInTheProfileStaysData)
{
    const QString marker = dir.filePath(QStringLiteral("pwned"));
    QJsonObject profile = SampleProfile::object();
    // Command substitution, backticks and a quote break, each touching the marker. If any of them
    // ran, the marker would exist. The name must also come back unchanged in server.json.
    const QString name = QStringLiteral("$(touch %1)`touch %1`'\"; touch %1 #").arg(marker);
    profile.insert(QStringLiteral("name"), name);
    const ProcessResult result = install(SampleProfile::json(profile));
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(QJsonDocument::fromJson(TestFiles::read(helperDir + QStringLiteral("/server.json")))
                  .object()
                  .value(QStringLiteral("name"))
                  .toString(),
        name);
}

struct Refused
{
    const char* name;
    // Runs after a valid profile has been written, so each case changes only the one thing it
    // refuses.
    std::function<void(HelperInstall&)> prepare; // may change the profile file, the user, ...
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

class HelperInstallRefuses : public HelperInstall, public ::testing::WithParamInterface<Refused>
{
public:
    // These setters exist for the prepare lambdas, which get a HelperInstall& and cast it back to
    // this class.
    void setProfile(const QByteArray& bytes) { ASSERT_TRUE(TestFiles::write(profileFile, bytes)); }
    void setUser(const QString& name) { user = name; }
    void linkProfileTo(const QString& target)
    {
        QFile::remove(profileFile);
        QFile::link(target, profileFile);
    }
};

// installFile reads profileFile after prepare has run, so a case that points the field elsewhere,
// as profileIsADevice does, takes effect.
TEST_P(HelperInstallRefuses, AndLeavesNothing)
{
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    GetParam().prepare(*this);
    const ProcessResult result = installFile(profileFile);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String(GetParam().message))) << result.output.toStdString();
    EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    // No systemctl log means the refusal came before any service command.
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperInstallRefuses,
    ::testing::Values(
        Refused { "notJSON", [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setProfile("not json"); },
            "The server profile isn't valid." },
        Refused { "badPort",
            [](HelperInstall& t) {
                QJsonObject p = SampleProfile::object();
                // A port given as a string with shell text after it must be rejected as data, not
                // run.
                p.insert(QStringLiteral("port"), QStringLiteral("443; reboot"));
                static_cast<HelperInstallRefuses&>(t).setProfile(SampleProfile::json(p));
            },
            "The server profile has no valid port." },
        Refused { "profileIsALink",
            [](HelperInstall& t) {
                // The profile is a symbolic link to a valid profile, and it is still refused as
                // unreadable.
                auto& self = static_cast<HelperInstallRefuses&>(t);
                const QString target = self.dir.filePath(QStringLiteral("elsewhere.json"));
                ASSERT_TRUE(TestFiles::write(target, SampleProfile::json()));
                self.linkProfileTo(target);
            },
            "The server profile couldn't be read." },
        Refused { "profileIsADevice",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).profileFile = QStringLiteral("/dev/zero"); },
            "The server profile couldn't be read." },
        Refused { "profileIsMissing",
            [](HelperInstall& t) { QFile::remove(static_cast<HelperInstallRefuses&>(t).profileFile); },
            "The server profile couldn't be read." },
        Refused { "profileTooLarge",
            [](HelperInstall& t) {
                QJsonObject p = SampleProfile::object();
                // 300,000 characters of padding push an otherwise valid profile over the install's
                // size limit.
                p.insert(QStringLiteral("padding"), QString(300000, QLatin1Char('x')));
                static_cast<HelperInstallRefuses&>(t).setProfile(SampleProfile::json(p));
            },
            "The server profile is too large." },
        Refused { "userNameWithShell",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("nobody;id")); },
            "The user name isn't valid." },
        Refused { "unknownUser",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("nosuchuser42")); },
            "There is no user named nosuchuser42." },
        // A login name of a directory service passes the name check and is looked up.
        Refused { "unknownUserWithDotAndCapitals",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("Jane.Doe42")); },
            "There is no user named Jane.Doe42." }),
    [](const auto& info) { return std::string(info.param.name); });

// Reinstalling with a changed bundle engine must replace the copy.
TEST_F(HelperInstall, TheEngineFollowsTheBundle)
{
    ASSERT_EQ(install().code, 0);
    const QString installed = helperDir + QStringLiteral("/bin/sing-box");

    // A newer bundle's engine replaces the installed one, root-owned again.
    ASSERT_TRUE(bundle.setEngine("#!/bin/sh\necho sing-box version 1.13.20\n"));
    // The bundle's engine is given to another owner, yet the installed copy must be root's with
    // mode 0755.
    ASSERT_EQ(::chown(QFile::encodeName(bundle.engine()).constData(), 65534, 65534), 0);
    ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(TestFiles::read(installed), "#!/bin/sh\necho sing-box version 1.13.20\n");
    EXPECT_EQ(FileMode::of(installed), (FileMode { QStringLiteral("root"), 0755u }));

    // A bundle built without its engine leaves none behind: the helper then says it has none
    // instead of running one an earlier install left.
    const HelperBundle bare(HelperBundle::Engine::None);
    result = installFile(profileFile, bare.resources());
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(installed));
    EXPECT_FALSE(QFileInfo::exists(installed + QStringLiteral(".sha256")));
    EXPECT_TRUE(QFileInfo::exists(helperDir + QStringLiteral("/bin/tunneld.sh")));
}

// An engine that is a symbolic link is treated as missing, and nothing is installed.
TEST_F(HelperInstall, RefusesAnEngineThatIsALink)
{
    ASSERT_TRUE(QFile::remove(bundle.engine()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), bundle.engine()));
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    const ProcessResult result = installFile(profileFile);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The app's files are missing."))) << result.output.toStdString();
    EXPECT_TRUE(tree().isEmpty());
}

// The resources are copied to a folder of the test's own, and then tunneld.sh is replaced with a
// link to /etc/passwd. The install must refuse rather than copy what the link leads to.
TEST_F(HelperInstall, RefusesResourcesThatAreLinks)
{
    const QString resources = dir.filePath(QStringLiteral("resources"));
    QDir().mkpath(resources);
    for (const QString& name : { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq"),
             QStringLiteral("skerrow-helper.service") }) {
        QFile::copy(TunneldProcess::resource(name), resources + QLatin1Char('/') + name);
    }
    QFile::remove(resources + QStringLiteral("/tunneld.sh"));
    QFile::link(QStringLiteral("/etc/passwd"), resources + QStringLiteral("/tunneld.sh"));
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    const ProcessResult result = installFile(profileFile, resources);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The app's files are missing."))) << result.output.toStdString();
    EXPECT_TRUE(tree().isEmpty());
}

// --- What root takes from the bundle ---

struct BundleCase
{
    const char* name;
    std::function<void(HelperInstall&)> arrange;
    // Empty means the case must install, and the copied engine must match the bundle's.
    QString refusal; // empty: installed
};

void PrintTo(const BundleCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperBundleTrust : public HelperInstall, public ::testing::WithParamInterface<BundleCase>
{
};

// arrange may fail an ASSERT inside a lambda, which only returns from that lambda. HasFatalFailure
// stops the test from installing anyway.
TEST_P(HelperBundleTrust, TakesOnlyWhatNoOtherAccountCouldChoose)
{
    GetParam().arrange(*this);
    if (HasFatalFailure()) {
        return;
    }
    const ProcessResult result = install();
    if (GetParam().refusal.isEmpty()) {
        ASSERT_EQ(result.code, 0) << result.output.toStdString();
        EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/sing-box")), TestFiles::read(bundle.engine()));
        return;
    }
    EXPECT_NE(result.code, 0);
    // The whole output, trimmed, must be exactly the refusal text.
    EXPECT_EQ(result.output.trimmed(), GetParam().refusal);
    EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

// Every folder and file of a bundle the user owns, with the folders closed to everyone else.
void giveBundleToUser(HelperInstall& t)
{
    // The top folder and every entry below it, hidden ones included, go to the user. Folders
    // become 0700, and files keep their modes.
    const QString top = t.bundle.path(QString());
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    t.setOwner(top, t.userId);
    t.setMode(top, 0700);
    while (it.hasNext()) {
        const QString path = it.next();
        t.setOwner(path, t.userId);
        if (QFileInfo(path).isDir()) {
            t.setMode(path, 0700);
        }
    }
}

// The engine swapped for something else of the same name.
void replaceEngine(HelperInstall& t, const std::function<bool(const QByteArray&)>& make)
{
    // The engine's name is freed first; make then creates the replacement at the encoded path and
    // reports whether it succeeded.
    ASSERT_TRUE(QFile::remove(t.bundle.engine()));
    ASSERT_TRUE(make(QFile::encodeName(t.bundle.engine())));
}

// Each case's name is also its test name, through PrintTo and the name generator.
INSTANTIATE_TEST_SUITE_P(Bundles, HelperBundleTrust,
    ::testing::Values(BundleCase { "rootsOwn", [](HelperInstall&) {}, {} },
        BundleCase { "usersOwnAndPrivate", giveBundleToUser, {} },
        // Like /tmp: no one else can move what lies in it.
        BundleCase { "rootsStickyFolderOnTheWay",
            [](HelperInstall& t) { t.setMode(t.bundle.path(QStringLiteral("libexec")), 01777); }, {} },
        BundleCase { "engineOfAnotherAccount", [](HelperInstall& t) { t.setOwner(t.bundle.engine(), t.otherAccount); },
            HelperRoot::exposedText },
        // A group the account database doesn't know: no one can say who is in it. Groups that
        // accounts are in have a test of their own, with accounts of its own.
        BundleCase { "engineWritableByAnUnknownGroup",
            [](HelperInstall& t) {
                // otherAccount is used here as a group id, and the group gains write on the
                // engine.
                t.setGroup(t.bundle.engine(), t.otherAccount);
                t.setMode(t.bundle.engine(), 0775);
            },
            HelperRoot::exposedText },
        BundleCase { "stickyWorldWritableFolderOfAnotherAccount",
            [](HelperInstall& t) {
                const QString folder = t.bundle.path(QStringLiteral("libexec/skerrow"));
                t.setOwner(folder, t.otherAccount);
                t.setMode(folder, 01777);
            },
            HelperRoot::exposedText },
        BundleCase { "folderOnTheEnginesWayWritableByAnUnknownGroup",
            [](HelperInstall& t) {
                t.setGroup(t.bundle.path(QStringLiteral("libexec")), t.otherAccount);
                t.setMode(t.bundle.path(QStringLiteral("libexec")), 0775);
            },
            HelperRoot::exposedText },
        BundleCase { "bundleFolderOfAnotherAccount",
            [](HelperInstall& t) { t.setOwner(t.bundle.path(QString()), t.otherAccount); }, HelperRoot::exposedText },
        BundleCase { "resourceFolderWritableByAnUnknownGroup",
            [](HelperInstall& t) {
                t.setGroup(t.bundle.resources(), t.otherAccount);
                t.setMode(t.bundle.resources(), 0775);
            },
            HelperRoot::exposedText },
        BundleCase { "scriptOfAnotherAccount",
            [](HelperInstall& t) { t.setOwner(t.bundle.resources() + QStringLiteral("/tunneld.sh"), t.otherAccount); },
            HelperRoot::exposedText },
        // What another account could plant where the engine is missing would be run later.
        BundleCase { "noEngineInAFolderOthersCanWrite",
            [](HelperInstall& t) {
                ASSERT_TRUE(QFile::remove(t.bundle.engine()));
                // The engine is missing and its folder is writable by everyone.
                t.setMode(t.bundle.path(QStringLiteral("libexec/skerrow")), 0777);
            },
            HelperRoot::exposedText },
        // The application would offer it as an update at every launch.
        BundleCase { "engineUnlikeItsRecordedDigest",
            [](HelperInstall& t) {
                // 64 characters of 'a' can't match the engine's SHA-256 in hex, so the install
                // refuses with the damaged text.
                ASSERT_TRUE(
                    TestFiles::write(t.bundle.engine() + QStringLiteral(".sha256"), QByteArray(64, 'a') + '\n'));
            },
            HelperRoot::damagedText },
        // Nothing writes to the pipe: an install that opened it would wait for ever.
        BundleCase { "engineIsAPipe",
            [](HelperInstall& t) {
                // A named pipe with an engine's mode stands where the engine should be, and it
                // must count as missing.
                replaceEngine(t, [](const QByteArray& path) { return ::mkfifo(path.constData(), 0755) == 0; });
            },
            HelperRoot::missingText },
        // /dev/zero's kind: an install that read it would fill root's folder.
        BundleCase { "engineIsADevice",
            [](HelperInstall& t) {
                replaceEngine(t, [](const QByteArray& path) {
                    return ::mknod(path.constData(), S_IFCHR | 0755, makedev(1, 5)) == 0;
                });
            },
            HelperRoot::missingText },
        BundleCase { "engineLargerThanAnyRelease",
            [](HelperInstall& t) {
                replaceEngine(t, [](const QByteArray& path) {
                    QFile file(QFile::decodeName(path));
                    // A sparse file of 300 << 20 = 314,572,800 bytes with the owner's exec bit
                    // set. It must be refused as missing.
                    return file.open(QIODevice::WriteOnly) && file.resize(qint64(300) << 20)
                        && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
                });
            },
            HelperRoot::missingText }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
