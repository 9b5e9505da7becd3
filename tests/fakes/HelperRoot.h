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

// The base of tests that run the helper's install and uninstall scripts for real, as root,
// against a temporary root folder (the scripts' SKERROW_ROOT) with the stand-in systemctl of
// tests/fakes/bin recording what it was asked. Installs come from a bundle of the test's own,
// which ships the stand-in engine. Skips every test when not run as root.
class HelperRoot : public ::testing::Test
{
public:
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
