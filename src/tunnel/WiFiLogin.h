#pragma once

#include "platform/CancelToken.h"
#include "tunnel/CaptivePortal.h"
#include "tunnel/WiFiLoginState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// Notices a Wi-Fi network that holds traffic back until the user signs in on its web page, and
// walks the user through it: it offers the sign-in while the tunnel fails and the network wants
// one, switches the tunnel off, opens the sign-in page once the helper has stopped the tunnel,
// polls until the network lets traffic through and switches the tunnel back on. A pause that is
// under way is remembered, so that a restart shows it again. Main thread only.
class WiFiLogin : public QObject
{
    Q_OBJECT
public:
    using State = WiFiLoginState;

    // What the sign-in needs of the world around it.
    struct Links
    {
        // Does the network let traffic through (around the tunnel)? Throws Cancelled on `token`.
        std::function<QCoro::Task<CaptivePortal::Result>(CancelToken token)> probe;
        // Switches the tunnel on or off; calls tunnelSwitched() back before it returns.
        std::function<void(bool on)> setTunnel;
        std::function<bool()> tunnelIsOn;
        // Ends once the helper reports the tunnel stopped, or gives up; never throws.
        std::function<QCoro::Task<>()> waitForStop;
        // Opens the sign-in page in the browser.
        std::function<void()> openLogin;
        // Stores whether a sign-in pause is under way.
        std::function<void(bool paused)> remember;
    };

    static constexpr std::chrono::seconds askEvery { 30 };

    // Starts in `paused` when `startPaused`, else in `none`. `clock` must outlive the model.
    WiFiLogin(Links links, bool startPaused, Clock& clock,
        std::chrono::milliseconds pollEvery = std::chrono::seconds(3), int maxPolls = 200, QObject* parent = nullptr);
    ~WiFiLogin() override;

    [[nodiscard]] State state() const { return m_state; }

    // The tunnel's last probe failed: asks the network (at most every 30 s) whether it wants a
    // sign-in, and shows or clears the offer unless `stillFailing` says the failure is over.
    QCoro::Task<> tunnelFailing(std::function<bool()> stillFailing = [] { return true; });
    // The tunnel's last probe succeeded (or another VPN carries the traffic): no offer.
    void tunnelWorks();
    // The user chose to sign in.
    void signIn();
    // The user wants the sign-in page again.
    void reopen();
    // The user is done, or the network let traffic through: the tunnel goes back on.
    void resume();
    // The tunnel was switched, by anyone.
    void tunnelSwitched(bool on);
    // A canned state for demonstrations.
    void preview(State state);

Q_SIGNALS:
    void stateChanged();
    void changed();

private:
    void setState(State state);
    void stopWaiting();
    static QCoro::Task<> poll(QPointer<WiFiLogin> self, CancelToken token, int polls, std::chrono::milliseconds every);

    Links m_links;
    Clock* m_clock;
    std::chrono::milliseconds m_pollEvery;
    int m_maxPolls;
    State m_state;
    std::optional<QDateTime> m_lastAsked;
    // The poll task started by signIn(), while it may run.
    std::optional<CancelToken> m_waiting;
    // Set while the model switches the tunnel itself, so that the echo is not taken for the user's.
    bool m_switching = false;
    // Cancelled when the model goes; ends its probes.
    CancelToken m_life;
};
