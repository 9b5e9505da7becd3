#pragma once

#include "shell/AppLinks.h"

#include <functional>

class Settings;
class TunnelModel;

// The shell's view of the models around the tunnel model, answered from the live ones.
class LiveAppLinks : public AppLinks
{
public:
    // `startCounter` makes the usage counter and reaches the launch's milestone; it is told
    // whether the install was in use before. The model and the settings must outlive this.
    LiveAppLinks(TunnelModel& model, Settings& settings, std::function<void(bool existingInstall)> startCounter);

    [[nodiscard]] bool building() const override;
    [[nodiscard]] bool awaitingKey() const override;
    void checkClipboard(const std::optional<QString>& text) override;
    void refreshNetwork() override;
    void receiveHandoff(const QString& link) override;
    void clearHandoffError() override;
    [[nodiscard]] bool cameraAsking() const override;
    void launchWork() override;

private:
    TunnelModel& m_model;
    Settings& m_settings;
    std::function<void(bool existingInstall)> m_startCounter;
};
