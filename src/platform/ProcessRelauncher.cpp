/*
 * Hands over to a new program: a detached /bin/sh polls this process id with kill -0 every 0.2 s
 * and execs the program once the process is gone.
 */
#include "platform/ProcessRelauncher.h"

#include <QCoreApplication>
#include <QProcess>

const QString ProcessRelauncher::waitScript
    = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"");

bool ProcessRelauncher::startAfterExit(const QString& program)
{
    // The third argument becomes $0, so the pid arrives as $1 and the program as $2.
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), waitScript, QStringLiteral("skerrow-relaunch"),
            QString::number(QCoreApplication::applicationPid()), program });
}

void ProcessRelauncher::quit()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
