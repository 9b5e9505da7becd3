#include "shell/OtherCopies.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace OtherCopies {

const QString objectPath = QStringLiteral("/");

void quit(const QDBusConnection& bus, const QString& applicationId, std::chrono::milliseconds wait)
{
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) {
        return;
    }
    const auto owner = names->serviceOwner(applicationId);
    if (!owner.isValid() || owner.value() == bus.baseService()) {
        return;
    }
    // No interface named: the call reaches the Quit() the service exports, whatever interface it
    // is declared in. The reply is not waited for; the name going away is the answer.
    QDBusMessage call = QDBusMessage::createMethodCall(owner.value(), objectPath, QString(), QStringLiteral("Quit"));
    call.setAutoStartService(false);
    bus.asyncCall(call, int(std::chrono::milliseconds(wait).count()));

    const QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired()) {
        QEventLoop pause;
        QTimer::singleShot(
            std::min<qint64>(100, std::max<qint64>(deadline.remainingTime(), 0)), &pause, &QEventLoop::quit);
        pause.exec();
        const auto stillThere = names->isServiceRegistered(applicationId);
        if (!stillThere.isValid() || !stillThere.value()) {
            return;
        }
    }
}

} // namespace OtherCopies
