#include "tunnel/LiveReminderCenter.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// A service that does not answer within this time is taken for none.
constexpr auto callLimit = 5s;

// The server picks how long the notification stays.
constexpr int serverDefaultTimeout = -1;

// A notice comes with a sound: the desktop's own for a warning, by its name in the sound theme.
const QString noticeSound = QStringLiteral("dialog-warning");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, service, method);
}

} // namespace

struct LiveReminderCenter::State
{
    QDBusConnection bus;
    QString applicationName;
    QString desktopEntry;
    // The service's number of the notification last posted under each of our ids.
    QHash<QString, uint> posted;
};

LiveReminderCenter::LiveReminderCenter(QDBusConnection bus, QString applicationName, QString desktopEntry)
    : m_state(
        std::make_shared<State>(State { std::move(bus), std::move(applicationName), std::move(desktopEntry), {} }))
{
}

QCoro::Task<> LiveReminderCenter::postNow(QString id, QString title, QString body)
{
    // The coroutine keeps the state alive, so that a post outliving the centre finds it.
    const std::shared_ptr<State> state = m_state;
    if (!state->bus.isConnected()) {
        co_return;
    }
    const auto limit = static_cast<int>(std::chrono::milliseconds(callLimit).count());

    const QDBusMessage capabilities = co_await state->bus.asyncCall(call(QStringLiteral("GetCapabilities")), limit);
    if (capabilities.type() != QDBusMessage::ReplyMessage) {
        // No notification service runs (or it does not answer): nothing to post to.
        co_return;
    }
    if (QDBusPendingReply<QStringList>(capabilities).value().contains(QLatin1String("body-markup"))) {
        body = body.toHtmlEscaped();
    }

    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), noticeSound);
    if (!state->desktopEntry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), state->desktopEntry);
    }
    QDBusMessage notify = call(QStringLiteral("Notify"));
    notify << state->applicationName << state->posted.value(id, 0u) << QString() << title << body << QStringList()
           << hints << serverDefaultTimeout;
    const QDBusMessage answer = co_await state->bus.asyncCall(notify, limit);
    const QDBusPendingReply<uint> reply(answer);
    if (answer.type() == QDBusMessage::ReplyMessage && reply.isValid()) {
        state->posted.insert(id, reply.value());
    }
}
