/*
 * Sets up and drives root-run tests of the helper scripts. SetUp skips unless the effective user
 * is root and prepares the root folder. install() and installFile() run install-helper.sh under
 * bash with the resource folder, the profile path and the user, and uninstall() runs
 * uninstall-helper.sh; all of these run in env(). tree() lists what the scripts left below the
 * root.
 */
#include "fakes/HelperRoot.h"

#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

void HelperRoot::SetUp()
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the helper is installed as root";
    }
    ASSERT_TRUE(bundle.isValid());
    QDir().mkpath(root);
    // Like /var/lib and the user's own folders, the way to the files is open to the user.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
}

void HelperRoot::handToUser(const QString& path) const
{
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    const QFileInfo info(path);
    // Nothing changes when the user is unknown to the user database, or the path is a link or not
    // a plain file.
    if (pw == nullptr || !info.isFile() || info.isSymLink()) {
        return;
    }
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
}

void HelperRoot::setOwner(const QString& path, uid_t owner)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
}

void HelperRoot::setGroup(const QString& path, gid_t group)
{
    // uid_t(-1) tells lchown to leave the owner as it is.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid_t(-1), group), 0) << path.toStdString();
}

void HelperRoot::setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QProcessEnvironment HelperRoot::env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), TunneldProcess::fakesBin() + QLatin1Char(':') + TunneldProcess::systemPath());
    env.insert(QStringLiteral("SKERROW_ROOT"), root);
    env.insert(QStringLiteral("FAKE_SYSTEMCTL_LOG"), systemctlLog);
    return env;
}

ProcessResult HelperRoot::install(const QByteArray& profile)
{
    EXPECT_TRUE(TestFiles::write(profileFile, profile));
    return installFile(profileFile);
}

ProcessResult HelperRoot::installFile(const QString& path, const QString& resources, bool usersFile)
{
    // Only the test's own profile file is handed over; other paths keep their owner and mode.
    if (usersFile && path == profileFile) {
        handToUser(path);
    }
    const QString from = resources.isEmpty() ? bundle.resources() : resources;
    return runProcess(QStringLiteral("/bin/bash"),
        { TunneldProcess::resource(QStringLiteral("install-helper.sh")), from, path, user }, env());
}

ProcessResult HelperRoot::uninstall()
{
    return runProcess(
        QStringLiteral("/bin/bash"), { TunneldProcess::resource(QStringLiteral("uninstall-helper.sh")) }, env());
}

QMap<QString, FileMode> HelperRoot::tree() const
{
    QMap<QString, FileMode> files;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths relative to root, e.g. "/var/lib/skerrow" for helperDir, and the map
        // keeps them sorted.
        files.insert(path.mid(root.size()), FileMode::of(path));
    }
    return files;
}
