#pragma once

#include "builder/BuildHost.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class OnceSlot;

// A tunnel side for the builder's tests: it records what the builder asks of it and answers as
// the test sets it up. A broken tunnel is paused by pauseBrokenTunnel(); the pause can be held
// open until the test lets it finish.
class FakeBuildHost : public BuildHost
{
public:
    // --- answers ---
    std::optional<QByteArray> profile;
    // By default a profile is valid when it is a JSON object.
    std::function<bool(const QByteArray&)> validator;
    bool warp = false;
    std::optional<QString> otherVPN;
    QString permission = QStringLiteral("Skerrow needs your password to switch the tunnel on.");
    // activate() throws this; none succeeds (and the activated profile becomes current).
    std::exception_ptr activateFailure;
    // What waitUntilConnected() answers.
    bool connects = true;
    // The tunnel is on but not working: the next pauseBrokenTunnel() pauses it.
    bool broken = false;

    // --- what was asked ---
    QList<QByteArray> activated;
    QList<double> connectWaits;
    int pauseCalls = 0;
    int endPauseCalls = 0;
    bool paused = false;

    // pauseBrokenTunnel() waits until releasePause().
    void holdPause() { m_holdPause = true; }
    void releasePause();

    QCoro::Task<> activate(QByteArray profile) override;
    QCoro::Task<bool> waitUntilConnected(double seconds, CancelToken token) override;
    [[nodiscard]] std::optional<QByteArray> currentProfile() const override;
    [[nodiscard]] bool isValidProfile(const QByteArray& profile) const override;
    [[nodiscard]] bool warpBlocking() const override;
    [[nodiscard]] std::optional<QString> otherVPNBlocking() const override;
    [[nodiscard]] QString permissionMessage() const override;
    QCoro::Task<> pauseBrokenTunnel() override;
    [[nodiscard]] bool tunnelPaused() const override;
    void endTunnelPause() override;

private:
    bool m_holdPause = false;
    QList<std::shared_ptr<OnceSlot<bool>>> m_pauses;
};
