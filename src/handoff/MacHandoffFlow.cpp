#include "handoff/MacHandoffFlow.h"

#include "handoff/Handoff.h"
#include "platform/CallIfSet.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/Publish.h"
#include "platform/UserError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextBoundaryFinder>

const QString MacHandoffFlow::busyMessage = QStringLiteral("Finish or cancel the server being set up first.");
const QString MacHandoffFlow::notForMac = QStringLiteral(
    "This code only works on an iPhone. On your iPhone, open Skerrow \u203A Settings \u203A Add Mac\u2026 again.");
const QString MacHandoffFlow::alreadyUsing = QStringLiteral("This Mac already uses this server.");
const QString MacHandoffFlow::ownServerKept
    = QStringLiteral("Your iPhone's server didn't connect, so this Mac's own server was kept.");

namespace {

// Shown when an install fails with something that carries no text for the user.
const QString unknownFailure = QStringLiteral("The server couldn't be installed.");

constexpr qsizetype shownServerLength = 100;

} // namespace

MacHandoffFlow::MacHandoffFlow(Hooks hooks, Clock& clock, std::chrono::milliseconds errorLifetime, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_clock(clock)
    , m_errorLifetime(errorLifetime)
{
}

MacHandoffFlow::~MacHandoffFlow()
{
    m_errorToken.cancel();
    m_lifetime.cancel();
}

std::optional<QString> MacHandoffFlow::server(const QByteArray& profile)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(profile, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue value = document.object().value(QLatin1StringView("server"));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> MacHandoffFlow::pendingServer() const
{
    if (!m_pending) {
        return std::nullopt;
    }
    auto address = server(*m_pending);
    if (!address || address->size() <= shownServerLength) {
        return address;
    }
    // Counted in characters as the reader sees them, so the cut never splits a surrogate pair,
    // a flag or a letter from its accent.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, *address);
    for (qsizetype count = 0; count < shownServerLength; ++count) {
        if (characters.toNextBoundary() < 0) {
            return address;
        }
    }
    address->truncate(characters.position());
    return address;
}

MacHandoffFlow::Kind MacHandoffFlow::kind() const
{
    if (!callIfSet(m_hooks.hasOwnServer)) {
        return callIfSet(m_hooks.hasServer) ? Kind::SwitchOver : Kind::Use;
    }
    const auto own = callIfSet(m_hooks.ownServerAddress);
    const auto offered = m_pending ? server(*m_pending) : std::nullopt;
    if (!own || !offered || *own == *offered) {
        return Kind::SwitchOver;
    }
    return callIfSet(m_hooks.ownServerKept) ? Kind::KeepAndSwitch : Kind::DeleteAndSwitch;
}

void MacHandoffFlow::received(const QString& link)
{
    // The offer being installed stays the one the card names until its install ends: a second
    // link neither replaces nor drops it, and the user sends it again afterwards.
    if (m_applying) {
        show(busyMessage);
        return;
    }
    setPending(std::nullopt);
    if (callIfSet(m_hooks.busy)) {
        show(busyMessage);
        return;
    }
    QByteArray profile;
    try {
        profile = Handoff::decode(link);
    } catch (const Handoff::Invalid&) {
        show(Handoff::Invalid::description());
        return;
    }
    if (!Handoff::macReady(profile)) {
        show(notForMac);
        return;
    }
    // The link's own checks leave "version" and the like to the tunnel side; a profile it
    // would refuse is never offered, so confirming can never install a broken one.
    if (!callIfSet(m_hooks.isValidProfile, profile)) {
        show(Handoff::Invalid::description());
        return;
    }
    const auto current = callIfSet(m_hooks.currentServer);
    if (current && server(profile) == current) {
        show(alreadyUsing);
        return;
    }
    setPending(profile);
    clearError();
}

QCoro::Task<> MacHandoffFlow::confirm()
{
    if (!m_pending || m_applying) {
        co_return;
    }
    if (callIfSet(m_hooks.busy)) {
        setPending(std::nullopt);
        show(busyMessage);
        co_return;
    }
    const Kind decided = kind();
    const bool release = decided == Kind::DeleteAndSwitch || decided == Kind::KeepAndSwitch;
    const QByteArray profile = *m_pending;
    setApplying(true);

    QPointer<MacHandoffFlow> self(this);
    const CancelToken lifetime = m_lifetime;
    // Our own copy, so the closure's captures live as long as the install does.
    const auto apply = m_hooks.apply;
    bool cancelled = false;
    std::optional<QString> failure;
    try {
        if (!apply) {
            // Nothing can install it: a failure, never a silent success that would release the
            // own server.
            failure = unknownFailure;
        } else {
            co_await apply(profile);
        }
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        failure = UserError::shownText(e, unknownFailure);
    } catch (...) {
        failure = unknownFailure;
    }
    if (!self || lifetime.isCancelled()) {
        co_return;
    }
    if (cancelled) {
        // The administrator prompt was dismissed: the card just closes.
        setApplying(false);
        setPending(std::nullopt);
    } else if (failure) {
        show(*failure);
        setApplying(false);
        setPending(std::nullopt);
    } else {
        clearError();
        bool releaseNow = release;
        if (decided == Kind::DeleteAndSwitch) {
            // Deleting is for good: only once the tunnel works on the new server.
            releaseNow = false;
            if (const auto wait = m_hooks.waitUntilConnected) {
                try {
                    auto waiting = wait(connectLimit, lifetime);
                    releaseNow = co_await waiting;
                } catch (...) {
                    releaseNow = false;
                }
            }
            if (!self || lifetime.isCancelled()) {
                co_return;
            }
            if (!releaseNow) {
                show(ownServerKept);
            }
        }
        if (releaseNow) {
            callIfSet(m_hooks.releaseOwnServer);
        }
        setApplying(false);
        setPending(std::nullopt);
    }
}

void MacHandoffFlow::cancel()
{
    if (m_applying) {
        return;
    }
    setPending(std::nullopt);
}

void MacHandoffFlow::clearError()
{
    stopErrorTimer();
    setError(std::nullopt);
}

void MacHandoffFlow::show(const QString& message)
{
    setError(message);
    stopErrorTimer();
    m_errorToken = CancelToken();
    expireError(m_errorToken);
}

void MacHandoffFlow::stopErrorTimer()
{
    m_errorToken.cancel();
}

QCoro::Task<> MacHandoffFlow::expireError(CancelToken token)
{
    QPointer<MacHandoffFlow> self(this);
    Clock& clock = m_clock;
    const auto lifetime = m_errorLifetime;
    try {
        co_await clock.sleep(lifetime, token);
    } catch (...) {
        // Cancelled: a newer message or a clear took over.
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    self->setError(std::nullopt);
}

void MacHandoffFlow::setPending(std::optional<QByteArray> pending)
{
    publish(this, m_pending, std::move(pending), &MacHandoffFlow::pendingChanged);
}

void MacHandoffFlow::setError(std::optional<QString> error)
{
    publish(this, m_error, std::move(error), &MacHandoffFlow::errorChanged);
}

void MacHandoffFlow::setApplying(bool applying)
{
    publish(this, m_applying, applying, &MacHandoffFlow::applyingChanged);
}
