#include "shell/AppComposition.h"

#include "shell/BringToFront.h"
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

namespace {

// The shell's view of the models around the tunnel model, answered from the live ones.
class LiveAppLinks : public AppLinks
{
public:
    explicit LiveAppLinks(TunnelModel& model)
        : m_model(model)
    {
    }

    void refreshNetwork() override { m_model.refreshWarp(); }

private:
    TunnelModel& m_model;
};

} // namespace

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
        m_services = std::make_unique<ModelServices>();
        m_services->tunnel = std::make_unique<LiveTunnelServices>(m_live, m_provider,
            LiveTunnelServices::Shell { m_settings, m_services->dialogs, m_services->clipboard, m_services->browser,
                [] { bringToFront(); }, QCoreApplication::arguments(), {} });
        m_model = m_services->tunnel->makeModel();
        m_links = std::make_unique<LiveAppLinks>(*m_model);
    }
    return *m_model;
}
