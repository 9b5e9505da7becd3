#include "shell/LiveAppLinks.h"

#include "builder/ServerBuilder.h"
#include "handoff/MacHandoffFlow.h"
#include "handoff/QRCamera.h"
#include "platform/Settings.h"
#include "tunnel/TunnelModel.h"

LiveAppLinks::LiveAppLinks(
    TunnelModel& model, Settings& settings, std::function<void(bool existingInstall)> startCounter)
    : m_model(model)
    , m_settings(settings)
    , m_startCounter(std::move(startCounter))
{
}

bool LiveAppLinks::building() const
{
    return m_model.builder().isBuilding();
}

bool LiveAppLinks::awaitingKey() const
{
    // A demonstration's key entry is a picture: the user's clipboard is not read for it.
    const auto& screen = m_model.builder().screen();
    return !m_model.demo() && screen && screen->is(SetupScreen::Kind::connect);
}

void LiveAppLinks::checkClipboard(const std::optional<QString>& text)
{
    m_model.builder().checkClipboard(text);
}

void LiveAppLinks::refreshNetwork()
{
    m_model.refreshWarp();
}

void LiveAppLinks::receiveHandoff(const QString& link)
{
    m_model.handoffIn().received(link);
}

void LiveAppLinks::clearHandoffError()
{
    m_model.handoffIn().clearError();
}

bool LiveAppLinks::cameraAsking() const
{
    const QRCamera* camera = m_model.camera();
    return camera && camera->asking();
}

void LiveAppLinks::launchWork()
{
    // Read before the login item's first-launch registration sets it: an install that ran before
    // the usage counter came counts as an existing one.
    const bool launchedBefore = m_settings.boolean(TunnelModel::launchedKey);
    m_model.enableOpenAtLoginOnFirstLaunch();
    if (m_startCounter) {
        m_startCounter(launchedBefore || m_model.builder().managed().has_value());
    }

    ServerBuilder& builder = m_model.builder();
    builder.resume();
    // A build in progress owns the helper until it ends; migrating or updating it waits for a
    // later launch.
    if (!builder.job()) {
        m_model.migrateLegacyHelperIfNeeded();
        m_model.updateHelperIfNeeded();
    }
}
