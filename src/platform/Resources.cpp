/*
 * Finds the resource folder: the SKERROW_RESOURCES override first, then share/skerrow beside the
 * installed executable, then the build folder compiled in.
 */
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Resources {

QString root()
{
    const QByteArray override = qgetenv("SKERROW_RESOURCES");
    if (!override.isEmpty()) {
        return QString::fromLocal8Bit(override);
    }
    // applicationDirPath needs an application object, so without one the installed layout is
    // skipped.
    if (QCoreApplication::instance()) {
        const QString installed
            = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/skerrow"));
        if (QFileInfo(installed).isDir()) {
            return QDir::cleanPath(installed);
        }
    }
    return QStringLiteral(SKERROW_BUILD_RESOURCES);
}

QString path(const QString& name)
{
    return root() + QLatin1Char('/') + name;
}

} // namespace Resources
