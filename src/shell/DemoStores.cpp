/*
 * Points this process's per-user storage variables into one temporary folder, and gives a
 * demonstration an application id of its own.
 */
#include "shell/DemoStores.h"

#include <QDir>

DemoStores::DemoStores()
{
    // If the temporary folder could not be made, ready stays false.
    if (!m_dir.isValid()) {
        return;
    }
    const QString base = m_dir.path();
    const std::pair<const char*, const char*> locations[] = {
        { "XDG_CONFIG_HOME", "/config" },
        { "XDG_DATA_HOME", "/data" },
        { "XDG_CACHE_HOME", "/cache" },
        { "XDG_STATE_HOME", "/state" },
        { "SKERROW_HELPER_DIR", "/helper" },
    };
    for (const auto& [variable, folder] : locations) {
        const QString path = base + QLatin1String(folder);
        // A failed mkpath or setenv stops at once with ready false; any variables set before the
        // failure stay pointed into the folder.
        if (!QDir().mkpath(path) || !qputenv(variable, QFile::encodeName(path))) {
            return;
        }
    }
    m_ready = true;
}

BuildInfo DemoStores::identity(BuildInfo real)
{
    // For example, an id "app" becomes "app.demo".
    real.applicationId += QStringLiteral(".demo");
    return real;
}
