/*
 * Keeps one running copy per user session by owning a session-bus name and answering Open, Reopen
 * and Quit on a virtual object at the shared object path. claim() registers the object and then
 * asks for the name, without queueing and without replacement. A later copy calls handOver()
 * instead, which sends its links and waits for a reply. Incoming calls are checked for path,
 * interface, member, signature and the caller's user. Each accepted call is acknowledged at once
 * and then turned into a queued signal for the rest of the application.
 */
#include "shell/SingleInstance.h"

#include "shell/OtherCopies.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

SingleInstance::SingleInstance(QDBusConnection bus, QString applicationId, QObject* parent)
    : QDBusVirtualObject(parent)
    , m_bus(std::move(bus))
    , m_applicationId(std::move(applicationId))
{
}

SingleInstance::~SingleInstance()
{
    // Only what claim() left in place is undone: the name when it was won, and the object while it
    // is still registered.
    if (m_serving) {
        m_bus.unregisterService(m_applicationId);
    }
    if (m_registered) {
        m_bus.unregisterObject(OtherCopies::objectPath);
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    // A second claim on a copy that already serves reports First again without touching the bus.
    if (m_serving) {
        return Claim::First;
    }
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return Claim::NoBus;
    }
    // The object is in place before the name is taken, so that no call finds the name without
    // anything to answer it.
    if (!m_registered) {
        m_registered = m_bus.registerVirtualObject(OtherCopies::objectPath, this);
        if (!m_registered) {
            return Claim::NoBus;
        }
    }
    // DontQueueService makes the bus answer at once rather than put this copy in line, so any
    // answer other than ServiceRegistered means another copy holds the name now.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        m_applicationId, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_serving = true;
        return Claim::First;
    }
    // Losing the name also takes the object down, so nothing is served. An invalid reply means the
    // bus call itself failed, not that another copy answered, so this copy runs alone.
    m_bus.unregisterObject(OtherCopies::objectPath);
    m_registered = false;
    if (!reply.isValid()) {
        return Claim::NoBus;
    }
    return Claim::Taken;
}

bool SingleInstance::handOver(const QStringList& links, std::chrono::milliseconds wait)
{
    if (!m_bus.isConnected()) {
        return false;
    }
    // An empty list becomes Reopen with no arguments, and a non-empty one becomes Open with one
    // string list; these are the two signatures handleMessage accepts.
    QDBusMessage call = QDBusMessage::createMethodCall(m_applicationId, OtherCopies::objectPath, m_applicationId,
        links.isEmpty() ? QStringLiteral("Reopen") : QStringLiteral("Open"));
    if (!links.isEmpty()) {
        call << links;
    }
    // Blocks for up to `wait`. Only a method reply counts, so an error reply, a timeout or an
    // absent service all give false.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, int(wait.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

QStringList SingleInstance::linksIn(const QStringList& arguments)
{
    QStringList links;
    // Starts at 1 to skip the program name; for example {"app", "-v", "", "notes.txt"} gives
    // {"notes.txt"}.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1Char('-')) && !arguments.at(i).isEmpty()) {
            links.append(arguments.at(i));
        }
    }
    return links;
}

QString SingleInstance::introspect(const QString&) const
{
    return QStringLiteral("<interface name=\"%1\">"
                          "<method name=\"Open\"><arg name=\"links\" type=\"as\" direction=\"in\"/></method>"
                          "<method name=\"Reopen\"/>"
                          "<method name=\"Quit\"/>"
                          "</interface>")
        .arg(m_applicationId);
}

bool SingleInstance::fromThisUser(const QDBusMessage& message) const
{
    // Asks the bus which user owns the calling connection; if that cannot be learned, the caller
    // counts as another user.
    const QDBusReply<uint> uid = m_bus.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == ::getuid();
}

bool SingleInstance::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.path() != OtherCopies::objectPath) {
        return false;
    }
    // A caller that names no interface reaches the methods as well (the move's request to quit
    // does).
    if (!message.interface().isEmpty() && message.interface() != m_applicationId) {
        return false;
    }
    const QString member = message.member();
    const QString signature = message.signature();
    // Only these three members, each with exactly this signature, are handled; anything else is
    // declined by returning false.
    const bool known = (member == QLatin1String("Open") && signature == QLatin1String("as"))
        || (member == QLatin1String("Reopen") && signature.isEmpty())
        || (member == QLatin1String("Quit") && signature.isEmpty());
    if (!known) {
        return false;
    }
    if (!fromThisUser(message)) {
        // A refused call still counts as handled, so the caller's answer is this access error.
        connection.send(message.createErrorReply(
            QDBusError::AccessDenied, QStringLiteral("Only the user who runs this application may call it.")));
        return true;
    }
    // The reply goes out before the work, so a caller that waits is never held by it (Quit ends
    // the event loop, Open may show the panel).
    connection.send(message.createReply());
    if (member == QLatin1String("Open")) {
        const QStringList links = message.arguments().value(0).toStringList();
        // The queued emission runs the receivers on a later turn of the event loop, after this
        // handler has returned and the reply has gone out.
        QMetaObject::invokeMethod(
            this, [this, links] { Q_EMIT openRequested(links); }, Qt::QueuedConnection);
    } else if (member == QLatin1String("Reopen")) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT reopenRequested(); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT quitRequested(); }, Qt::QueuedConnection);
    }
    return true;
}
