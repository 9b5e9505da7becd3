/*
 * Tracks whether a failing tunnel is explained by a Wi-Fi network that wants a sign-in, and runs
 * that sign-in. tunnelFailing probes at most once per askEvery and moves between None and Needed.
 * signIn remembers the pause, switches the tunnel off and starts poll, which opens the sign-in
 * page once the tunnel has stopped and probes until the network is open, then resumes. Every
 * outside action goes through m_links, and each absent link is skipped. m_waiting holds the
 * current poll's token, so a new sign-in or a resume cancels it.
 */
#include "tunnel/WiFiLogin.h"

#include "platform/Cancelled.h"
#include "platform/Clock.h"

#include <algorithm>

WiFiLogin::WiFiLogin(
    Links links, bool startPaused, Clock& clock, std::chrono::milliseconds pollEvery, int maxPolls, QObject* parent)
    : QObject(parent)
    , m_links(std::move(links))
    , m_clock(&clock)
    , m_pollEvery(pollEvery)
    , m_maxPolls(std::max(maxPolls, 0))
    , m_state(startPaused ? State::Paused : State::None)
{
}

WiFiLogin::~WiFiLogin()
{
    // Cancels both a probe in tunnelFailing and a running poll, so their pending awaits end with
    // Cancelled.
    m_life.cancel();
    if (m_waiting) {
        m_waiting->cancel();
    }
}

void WiFiLogin::setState(State state)
{
    if (m_state == state) {
        return;
    }
    m_state = state;
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

void WiFiLogin::stopWaiting()
{
    if (m_waiting) {
        m_waiting->cancel();
        m_waiting.reset();
    }
}

QCoro::Task<> WiFiLogin::tunnelFailing(std::function<bool()> stillFailing)
{
    // In Waiting and Paused the sign-in itself has the tunnel off, so probing would decide
    // nothing.
    if (m_state != State::None && m_state != State::Needed) {
        co_return;
    }
    const QDateTime now = m_clock->now();
    if (m_lastAsked && m_lastAsked->msecsTo(now) < std::chrono::milliseconds(askEvery).count()) {
        co_return;
    }
    // Stamped before the probe, so calls that arrive while it runs are throttled too.
    m_lastAsked = now;
    if (!m_links.probe) {
        co_return;
    }

    QPointer<WiFiLogin> self(this);
    CaptivePortal::Result answer = CaptivePortal::Result::unknown;
    try {
        auto probe = m_links.probe(m_life);
        answer = co_await probe;
    } catch (const Cancelled&) {
        co_return;
    }
    // The tunnel may have come back, or been switched, while the network was asked.
    if (!self || !stillFailing()) {
        co_return;
    }
    // A signIn made during the probe has already moved the state to Waiting, and that must not be
    // overwritten.
    if (m_state != State::None && m_state != State::Needed) {
        co_return;
    }
    // An unknown answer leaves the state as it was.
    if (answer == CaptivePortal::Result::open) {
        setState(State::None);
    } else if (answer == CaptivePortal::Result::loginNeeded) {
        setState(State::Needed);
    }
}

void WiFiLogin::tunnelWorks()
{
    if (m_state == State::Needed) {
        setState(State::None);
    }
}

void WiFiLogin::signIn()
{
    if (m_state != State::Needed) {
        return;
    }
    setState(State::Waiting);
    // Remembered before the tunnel goes off, so that a quit in between still shows the pause.
    if (m_links.remember) {
        m_links.remember(true);
    }
    // While the flag is set, tunnelSwitched ignores the model's report of this very switch, so
    // only the user's own switches end a pause.
    m_switching = true;
    if (m_links.setTunnel) {
        m_links.setTunnel(false);
    }
    m_switching = false;
    stopWaiting();
    // A fresh token for each sign-in; stopWaiting has already cancelled the previous poll's token.
    const CancelToken token;
    m_waiting = token;
    // Started without being awaited; poll checks the QPointer after each await because the object
    // may be gone by then.
    poll(QPointer<WiFiLogin>(this), token, m_maxPolls, m_pollEvery);
}

QCoro::Task<> WiFiLogin::poll(QPointer<WiFiLogin> self, CancelToken token, int polls, std::chrono::milliseconds every)
{
    if (!self) {
        co_return;
    }
    if (self->m_links.waitForStop) {
        // The page is opened only once the tunnel is down, or it would load through the tunnel.
        auto stopped = self->m_links.waitForStop();
        co_await stopped;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (self->m_links.openLogin) {
        self->m_links.openLogin();
    }
    Clock* clock = self->m_clock;
    // Each round sleeps `every` and then probes once. The wait therefore lasts at most polls ×
    // every plus the probes' own time.
    for (int round = 0; round < polls; ++round) {
        try {
            co_await clock->sleep(every, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!self || token.isCancelled()) {
            co_return;
        }
        CaptivePortal::Result answer = CaptivePortal::Result::unknown;
        if (self->m_links.probe) {
            try {
                auto probe = self->m_links.probe(token);
                answer = co_await probe;
            } catch (const Cancelled&) {
                co_return;
            }
        }
        if (!self || token.isCancelled()) {
            co_return;
        }
        if (answer == CaptivePortal::Result::open) {
            // If the user has already switched the tunnel on by hand, the state is None and there
            // is nothing to resume.
            if (self->m_state == State::Waiting) {
                self->resume();
            }
            co_return;
        }
    }
    // Reached only when no probe answered open within the rounds.
    if (self && !token.isCancelled() && self->m_state == State::Waiting) {
        // The pause stays remembered: the user resumes by hand.
        self->setState(State::Paused);
    }
}

void WiFiLogin::reopen()
{
    if (m_state == State::Waiting && m_links.openLogin) {
        m_links.openLogin();
    }
}

void WiFiLogin::resume()
{
    if (m_state != State::Waiting && m_state != State::Paused) {
        return;
    }
    stopWaiting();
    setState(State::None);
    if (m_links.remember) {
        m_links.remember(false);
    }
    m_switching = true;
    if (m_links.setTunnel) {
        m_links.setTunnel(true);
    }
    m_switching = false;
    // Without an installed helper, switching on opens the profile import instead.
    if (!m_links.tunnelIsOn || !m_links.tunnelIsOn()) {
        setState(State::Paused);
        if (m_links.remember) {
            m_links.remember(true);
        }
    }
}

void WiFiLogin::tunnelSwitched(bool on)
{
    if (m_switching) {
        return;
    }
    // Only a switch that is on ends a pause; a switch that is off affects only Needed.
    if (on && (m_state == State::Waiting || m_state == State::Paused)) {
        // The user switched the tunnel on by hand, which ends the sign-in pause.
        stopWaiting();
        setState(State::None);
        if (m_links.remember) {
            m_links.remember(false);
        }
    } else if (!on && m_state == State::Needed) {
        // With the tunnel off there is no failing tunnel to explain.
        setState(State::None);
    }
}

void WiFiLogin::preview(State state)
{
    // Sets any state directly, without switching the tunnel or remembering anything.
    setState(state);
}
