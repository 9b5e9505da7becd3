#include "shell/AppComposition.h"

#include "tunnel/HelperPaths.h"
#include "tunnel/TunnelModel.h"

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
        // The builder, the hand-off receiver, the camera and the launch's work join the model
        // here, and the shell reaches them through the links.
        m_model = std::make_unique<TunnelModel>(m_settings, m_live.clock(), HelperPaths::live());
        m_links = std::make_unique<AppLinks>();
    }
    return *m_model;
}
