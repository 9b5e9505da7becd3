/*
 * Builds the paths the application and its helper share by appending fixed relative names to the
 * helper folder, the state folder or the legacy state folder given at construction; nothing here
 * touches the disk, and live() takes all four folders from Paths.
 */
#include "tunnel/HelperPaths.h"

#include "platform/Paths.h"

HelperPaths::HelperPaths(QString helperDir, QString stateDir, QString legacyHelperDir, QString legacyStateDir)
    : m_helperDir(std::move(helperDir))
    , m_stateDir(std::move(stateDir))
    , m_legacyHelperDir(std::move(legacyHelperDir))
    , m_legacyStateDir(std::move(legacyStateDir))
{
}

HelperPaths HelperPaths::live()
{
    return HelperPaths(Paths::helperDir(), Paths::stateDir(), Paths::legacyHelperDir(), Paths::legacyStateDir());
}

QString HelperPaths::desired() const
{
    return m_helperDir + QStringLiteral("/state/desired");
}

QString HelperPaths::restart() const
{
    return m_helperDir + QStringLiteral("/state/restart");
}

QString HelperPaths::status() const
{
    return m_helperDir + QStringLiteral("/run/status");
}

QString HelperPaths::secret() const
{
    return m_helperDir + QStringLiteral("/run/api-secret");
}

QString HelperPaths::installedServer() const
{
    return m_helperDir + QStringLiteral("/server.json");
}

QString HelperPaths::bin() const
{
    return m_helperDir + QStringLiteral("/bin");
}

QString HelperPaths::userProfile() const
{
    return m_stateDir + QStringLiteral("/profile.json");
}

// Built from the legacy state folder alone; no path in this file is built from the legacy helper
// folder, which is only handed back by legacyBase().
QString HelperPaths::legacyUserProfile() const
{
    return m_legacyStateDir + QStringLiteral("/profile.json");
}
