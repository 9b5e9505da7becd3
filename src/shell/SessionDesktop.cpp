/*
 * Carries out each desktop step of the move to Applications on a freedesktop session by handing it
 * to a helper. D-Bus is used for revealing files and for quitting other copies, a detached process
 * for launching, and the desktop services for folders. The application id given at construction
 * names the service the quit request goes to.
 */
#include "shell/SessionDesktop.h"

#include "platform/Bundle.h"
#include "platform/Trash.h"
#include "shell/BringToFront.h"
#include "shell/FileReveal.h"
#include "shell/OtherCopies.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

SessionDesktop::SessionDesktop(QString applicationId)
    : m_applicationId(std::move(applicationId))
{
}

void SessionDesktop::activate()
{
    bringToFront();
}

bool SessionDesktop::launch(const QString& bundle)
{
    // The bundle's program starts detached, in the bundle as its working directory, so it outlives
    // this process; the result only says whether it started.
    return QProcess::startDetached(Bundle::program(bundle), {}, bundle);
}

void SessionDesktop::reveal(const QString& path)
{
    // When no file manager answers, the folder that holds the item is opened instead.
    if (!FileReveal::showItem(QDBusConnection::sessionBus(), path)) {
        openFolder(QFileInfo(path).absolutePath());
    }
}

void SessionDesktop::openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void SessionDesktop::quitOtherCopies()
{
    OtherCopies::quit(QDBusConnection::sessionBus(), m_applicationId);
}

bool SessionDesktop::trash(const QString& path)
{
    return Trash::move(path);
}
