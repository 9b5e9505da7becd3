/*
 * Builds a bundle's paths from its folder, and finds the running copy's folder from where the
 * program sits.
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>

namespace Bundle {

QString running()
{
    // cleanPath folds the "/.." away, so a program in ".../app/bin" gives ".../app".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString program(const QString& bundleDir)
{
    return bundleDir + QStringLiteral("/bin/skerrow");
}

QString identityFile(const QString& bundleDir)
{
    return bundleDir + QStringLiteral("/share/skerrow/bundle.json");
}

} // namespace Bundle
