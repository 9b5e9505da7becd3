#pragma once

#include "fakes/HelperBundle.h"
#include "fakes/SampleProfile.h"
#include "support/FileMode.h"
#include "support/ProcessResult.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

// The base of tests that run the helper's install and uninstall scripts for real, as root,
// against a temporary root folder (the scripts' SKERROW_ROOT) with the stand-in systemctl of
// tests/fakes/bin recording what it was asked. Installs come from a bundle of the test's own,
// which ships the stand-in engine. Skips every test when not run as root.
class HelperRoot : public ::testing::Test
{
public:
    // An account other than root and the installing user, which needs no entry in the user
    // database to own files.
    static constexpr uid_t otherAccount = 4242;
    // The installing user's account ("nobody").
    static constexpr uid_t userId = 65534;

    // What the install says when it refuses a file of the bundle: one that others could change,
    // one that is missing or not a plain file, and an engine unlike its recorded digest.
    static inline const QString exposedText = QStringLiteral(
        "Skerrow's files can be changed by other users. Move Skerrow to a folder only you can change, then try again.");
    static inline const QString missingText = QStringLiteral("The app's files are missing.");
    static inline const QString damagedText = QStringLiteral("The app's files are damaged. Install Skerrow again.");

    // Give `path` (a link itself, not what it leads to) to `owner` as user and group; set the
    // mode of `path`.
    static void setOwner(const QString& path, uid_t owner);
    static void setMode(const QString& path, mode_t mode);
    // Give `path` (a link itself) to `group`, keeping its owner.
    static void setGroup(const QString& path, gid_t group);

    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QString helperDir = root + QStringLiteral("/var/lib/skerrow");
    QString unitFile = root + QStringLiteral("/etc/systemd/system/skerrow-helper.service");
    QString systemctlLog = dir.filePath(QStringLiteral("systemctl.log"));
    QString profileFile = dir.filePath(QStringLiteral("profile.json.new-1"));
    QString user = QStringLiteral("nobody");
    HelperBundle bundle;

    void SetUp() override;

    // The application hands the script a temporary file of the user's own, mode 0600.
    void handToUser(const QString& path) const;
    [[nodiscard]] QProcessEnvironment env() const;

    // Writes `profile` to the profile file and installs it.
    ProcessResult install(const QByteArray& profile = SampleProfile::json());
    // Installs the profile at `path` from the resource folder `resources` (default: the
    // bundle's); the profile file is first handed to the user unless `usersFile` is false.
    ProcessResult installFile(const QString& path, const QString& resources = QString(), bool usersFile = true);
    ProcessResult uninstall();

    // Every path under the root folder with its owner and mode.
    [[nodiscard]] QMap<QString, FileMode> tree() const;
};
