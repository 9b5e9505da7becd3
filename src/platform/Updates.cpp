/*
 * Connects an UpdateEngine to the application. It decides once, at construction, whether updating
 * is on, then makes and starts the engine. As the engine's delegate it turns the engine's notices
 * into two properties: whether a check may start, and which release version waits to be announced.
 * Both setters pass the value to publish() together with the matching change signal.
 */
#include "platform/Updates.h"

#include "platform/Publish.h"

Updates::Updates(const QString& publicKey, const QStringList& arguments, EngineFactory makeEngine,
    std::function<void()> bringToFront, QObject* parent)
    : QObject(parent)
    , m_enabled(isEnabled(publicKey, arguments))
    , m_bringToFront(std::move(bringToFront))
{
    // Without an engine, canCheck stays false and check() only brings the window forward.
    if (!m_enabled || !makeEngine) {
        return;
    }
    m_engine = makeEngine();
    if (!m_engine) {
        return;
    }
    // The engine may report from another thread; a connection to this object delivers the value
    // on the main thread, and never after this object is gone.
    connect(m_engine.get(), &UpdateEngine::canCheckForUpdatesChanged, this, &Updates::setCanCheck);
    // Started after the connection is made, so a change reported during start() is not lost; the
    // value at that moment is then read once.
    m_engine->start(this);
    setCanCheck(m_engine->canCheckForUpdates());
}

Updates::~Updates()
{
    // The engine goes first, while the delegate it was given still exists.
    m_engine.reset();
}

bool Updates::isEnabled(const QString& publicKey, const QStringList& arguments)
{
    if (publicKey.isEmpty()) {
        return false;
    }
    for (const QString& argument : arguments) {
        // Any demo-state argument, whatever its value, turns updating off for this run.
        if (argument.startsWith(QLatin1String("--demo-state="))) {
            return false;
        }
    }
    return true;
}

void Updates::check()
{
    if (m_bringToFront) {
        m_bringToFront();
    }
    if (m_engine) {
        m_engine->checkForUpdates();
    }
}

bool Updates::supportsGentleScheduledUpdateReminders() const
{
    return true;
}

// Always false, so the engine never shows a scheduled release itself; the release is left to the
// application and becomes pending.
bool Updates::shouldHandleShowingScheduledUpdate(const AppcastItem&, bool) const
{
    return false;
}

void Updates::willHandleShowingUpdate(bool handleShowing, const AppcastItem& item)
{
    // The version is pending only while the application is the one to announce it; a release the
    // engine shows itself clears it.
    setPending(handleShowing ? std::nullopt : std::optional<QString>(item.displayVersion));
}

void Updates::didReceiveUserAttention(const AppcastItem&)
{
    setPending(std::nullopt);
}

void Updates::willFinishUpdateSession()
{
    setPending(std::nullopt);
}

void Updates::setCanCheck(bool canCheck)
{
    publish(this, m_canCheck, canCheck, &Updates::canCheckChanged);
}

void Updates::setPending(const std::optional<QString>& pending)
{
    publish(this, m_pending, pending, &Updates::pendingChanged);
}
