#include "shell/AppComposition.h"

#include "provider/Funnel.h"
#include "shell/BringToFront.h"
#include "shell/LiveAppLinks.h"
#include "tunnel/LiveTunnelServices.h"
#include "tunnel/TunnelModel.h"
#include "ui/LiveBrowser.h"
#include "ui/LiveClipboard.h"
#include "ui/LiveDialogs.h"

#include <QCoreApplication>

// The desktop's side of what the tunnel model acts through, and the tunnel layer's live graph
// over it, made for this session's user.
struct ModelServices
{
    LiveDialogs dialogs;
    LiveClipboard clipboard;
    LiveBrowser browser;
    std::unique_ptr<LiveTunnelServices> tunnel;
};

AppComposition::AppComposition()
    : AppComposition(BuildInfo::bundled())
{
}

AppComposition::AppComposition(BuildInfo build)
    : m_live(std::move(build))
    , m_provider(m_live)
    , m_settings(Settings::defaultPath())
{
}

AppComposition::~AppComposition() = default;

TunnelModel& AppComposition::makeModel()
{
    if (!m_model) {
        // The watchers, the builder, the hand-off receiver, the camera and the launch's work join
        // the model here, and the shell reaches them through the links.
        // Milestones reached before the launch starts the counter (and all of a demonstration's)
        // are dropped; a report sends on its own, nothing waits for it.
        const FunnelStep::Sink milestones = [this](FunnelStep step) {
            if (m_funnel) {
                std::ignore = m_funnel->report(step);
            }
        };
        m_services = std::make_unique<ModelServices>();
        m_services->tunnel = std::make_unique<LiveTunnelServices>(m_live, m_provider,
            LiveTunnelServices::Shell { m_settings, m_services->dialogs, m_services->clipboard, m_services->browser,
                [] { bringToFront(); }, QCoreApplication::arguments(), milestones });
        m_model = m_services->tunnel->makeModel();
        m_links = std::make_unique<LiveAppLinks>(*m_model, m_settings, [this, milestones](bool existingInstall) {
            m_funnel = std::make_unique<Funnel>(
                m_live.build().counterBase, m_provider.counterTransport(), m_settings, existingInstall);
            FunnelStep(FunnelStep::firstLaunch).reach(milestones);
        });
    }
    return *m_model;
}

Browser& AppComposition::browser()
{
    return m_services->browser;
}

Clipboard& AppComposition::clipboard()
{
    return m_services->clipboard;
}
