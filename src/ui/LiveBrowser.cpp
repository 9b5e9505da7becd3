/*
 * Hands the URL to QDesktopServices and returns whether it could be opened.
 */
#include "ui/LiveBrowser.h"

#include <QDesktopServices>

bool LiveBrowser::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
