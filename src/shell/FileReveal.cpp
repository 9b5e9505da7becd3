#include "shell/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace FileReveal {

bool showItem(const QDBusConnection& bus, const QString& path, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
    // Events keep flowing while the file manager answers, as they do under a modal alert.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, int(timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace FileReveal
