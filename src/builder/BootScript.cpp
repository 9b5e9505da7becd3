/*
 * Prepends a bash header that exports the single-quoted server name and appends all output to the
 * install log, then adds the installer without its #! line.
 */
#include "builder/BootScript.h"

namespace BootScript {

QString make(const QString& serverName, const QString& installScript)
{
    QString quotedName = serverName;
    // O'Brien becomes 'O'\''Brien' once quoted.
    quotedName.replace(QLatin1Char('\''), QStringLiteral("'\\''"));

    QString installer = installScript;
    if (installer.startsWith(QLatin1String("#!"))) {
        const qsizetype newline = installer.indexOf(QLatin1Char('\n'));
        installer = newline < 0 ? QString() : installer.mid(newline + 1);
    }

    return QStringLiteral("#!/bin/bash\n") + QStringLiteral("export SERVER_NAME='") + quotedName + QStringLiteral("'\n")
        + QStringLiteral("exec >>/var/log/skerrow-install.log 2>&1\n") + installer;
}

} // namespace BootScript
