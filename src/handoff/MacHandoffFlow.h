#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// The receiving side of a server that an iPhone offers as a hand-off link: checks the link,
// keeps the offered profile until the user confirms it, installs it through the tunnel side and
// afterwards releases this Mac's own server when the switch replaces it. Main thread only.
class MacHandoffFlow : public QObject
{
    Q_OBJECT
public:
    // What confirming the pending offer will do, which words the confirmation card.
    enum class Kind { Use, DeleteAndSwitch, KeepAndSwitch, SwitchOver };
    Q_ENUM(Kind)

    // What the flow asks of the tunnel side. Every closure is called on the main thread. An unset
    // closure is never called: it answers false or none, and does nothing; an unset `apply`
    // counts as a failed install, and an unset `waitUntilConnected` as a tunnel that never
    // connected, so the own server is then kept.
    struct Hooks
    {
        // A server set-up is in progress.
        std::function<bool()> busy;
        // The tunnel has an installed server.
        std::function<bool()> hasServer;
        // The builder manages a server of this Mac's own.
        std::function<bool()> hasOwnServer;
        // The address of that own server.
        std::function<std::optional<QString>()> ownServerAddress;
        // The own server is marked to be kept.
        std::function<bool()> ownServerKept;
        // The address of the installed server.
        std::function<std::optional<QString>()> currentServer;
        // Forget the own server (deleting it unless kept).
        std::function<void()> releaseOwnServer;
        // Install the profile and switch the tunnel to it. Throws Cancelled when the user
        // dismissed the administrator prompt, a UserError whose text is shown on failure; any
        // other exception shows a general text.
        std::function<QCoro::Task<>(QByteArray)> apply;
        // Waits until the tunnel reports connected, at most `limit`; true when it did, false when
        // the time ran out or `token` was cancelled. Before the own server is deleted, the new
        // one must be shown to work: unset, it never is, and the own server is kept.
        std::function<QCoro::Task<bool>(std::chrono::seconds limit, CancelToken token)> waitUntilConnected;
        // The tunnel side's full check of a profile; an offer must pass it before it is shown.
        std::function<bool(const QByteArray&)> isValidProfile;
    };

    static const QString busyMessage;
    static const QString notForMac;
    static const QString alreadyUsing;
    // After a delete-and-switch install whose tunnel did not connect in time.
    static const QString ownServerKept;
    // How long a delete-and-switch install waits for the tunnel to connect, as a build does.
    static constexpr std::chrono::seconds connectLimit { 90 };
    static constexpr std::chrono::milliseconds defaultErrorLifetime { 8000 };

    MacHandoffFlow(Hooks hooks, Clock& clock, std::chrono::milliseconds errorLifetime = defaultErrorLifetime,
        QObject* parent = nullptr);
    ~MacHandoffFlow() override;

    // The offered profile's JSON as the link carried it, waiting for confirmation.
    [[nodiscard]] const std::optional<QByteArray>& pending() const { return m_pending; }
    // The message shown to the user.
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    // The pending profile is being installed.
    [[nodiscard]] bool applying() const { return m_applying; }

    [[nodiscard]] Kind kind() const;
    // The pending profile's "server", cut to 100 characters for display; a character drawn from
    // several code points (a flag, an accented letter) is kept whole or left out whole.
    [[nodiscard]] std::optional<QString> pendingServer() const;

    // A hand-off link as text, exactly as received (from a URL opened by the system, the
    // clipboard or the camera). The outcome is a pending offer or an error. While an offer is
    // being installed, a link is refused with the busy text and the offer stays.
    void received(const QString& link);
    // Installs the pending offer. A delete-and-switch then waits for the tunnel to connect on the
    // new server and deletes the own server only once it has; otherwise the own server is kept
    // and the user is told so. The offer stays (and applying stays true) until all that is over.
    QCoro::Task<> confirm();
    // Drops the pending offer unless it is being installed.
    void cancel();
    void clearError();

    // The whole "server" string of profile bytes.
    static std::optional<QString> server(const QByteArray& profile);

Q_SIGNALS:
    void changed();
    void pendingChanged();
    void errorChanged();
    void applyingChanged();

private:
    void show(const QString& message);
    void setPending(std::optional<QByteArray> pending);
    void setError(std::optional<QString> error);
    void setApplying(bool applying);
    void stopErrorTimer();
    QCoro::Task<> expireError(CancelToken token);

    Hooks m_hooks;
    Clock& m_clock;
    std::chrono::milliseconds m_errorLifetime;
    std::optional<QByteArray> m_pending;
    std::optional<QString> m_error;
    bool m_applying = false;
    CancelToken m_errorToken;
    // Cancelled with the flow, so that an install finishing after it is gone touches nothing.
    CancelToken m_lifetime;
};
