#pragma once

#include <QString>

// Where the application meets its privileged helper. The helper folder (root-owned) holds what
// the helper reports and the words the application leaves for it; the state folder is the
// user's own and holds the application's copy of the installed profile.
class HelperPaths
{
public:
    HelperPaths(QString helperDir, QString stateDir, QString legacyHelperDir = {}, QString legacyStateDir = {});

    // The folders of this system (Paths).
    static HelperPaths live();

    [[nodiscard]] const QString& base() const { return m_helperDir; }
    [[nodiscard]] const QString& stateDir() const { return m_stateDir; }

    // "state/desired": one word and a line feed, written by the application.
    [[nodiscard]] QString desired() const;
    // "state/restart": written empty to ask the helper to restart the tunnel.
    [[nodiscard]] QString restart() const;
    // "run/status": the helper's one-line report.
    [[nodiscard]] QString status() const;
    // "run/api-secret": the bearer secret of the local proxy's control API.
    [[nodiscard]] QString secret() const;
    // "server.json": present exactly when a helper with a server is installed.
    [[nodiscard]] QString installedServer() const;
    // "bin": the installed copies of the helper's scripts.
    [[nodiscard]] QString bin() const;
    // The application's copy of the installed profile, byte for byte as it was installed.
    [[nodiscard]] QString userProfile() const;

    // An earlier version's folders, looked at once for migration.
    [[nodiscard]] const QString& legacyBase() const { return m_legacyHelperDir; }
    [[nodiscard]] const QString& legacyStateDir() const { return m_legacyStateDir; }
    [[nodiscard]] QString legacyUserProfile() const;

private:
    QString m_helperDir;
    QString m_stateDir;
    QString m_legacyHelperDir;
    QString m_legacyStateDir;
};
