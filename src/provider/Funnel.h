#pragma once

#include "provider/FunnelStep.h"
#include "provider/HTTPTransport.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class Settings;

// The usage counter: tells the counting service once per install that a milestone was reached.
// The milestones already told are kept in the setting "funnelReported"; a milestone is recorded
// before it is sent, so a request that fails is never repeated. Without a base address the
// counter is inert and records nothing.
class Funnel
{
public:
    static inline const QString reportedKey = QStringLiteral("funnelReported");

    // `existingInstall`: the application was in use before the counter came; such an install
    // never sends a milestone. `settings` must outlive the counter.
    Funnel(
        std::optional<QUrl> base, std::shared_ptr<HTTPTransport> transport, Settings& settings, bool existingInstall);

    // Records `step` and, when it is new, starts sending it; returns the sending task, or none
    // when nothing is sent. The task never throws. Called on the main thread (the transport's).
    std::optional<QCoro::Task<>> report(FunnelStep step);

private:
    std::optional<QUrl> m_base;
    std::shared_ptr<HTTPTransport> m_transport;
    Settings& m_settings;
    std::mutex m_lock;
};
