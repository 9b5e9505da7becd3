#pragma once

#include <QString>

#include <optional>

// What the application's shell asks of the models beyond the tunnel model's own published
// state: the builder, the hand-off receiver, the camera and the work of a launch. Every call
// comes on the main thread. The composition point answers them from the live models; a test
// answers the ones it checks. Each default does nothing and answers no.
class AppLinks
{
public:
    virtual ~AppLinks() = default;

    // The builder shows its building screen (the status icon animates meanwhile).
    [[nodiscard]] virtual bool building() const { return false; }
    // The builder shows its connect screen for real (not a demonstration's preview): the
    // panel's opening hands it the clipboard's text.
    [[nodiscard]] virtual bool awaitingKey() const { return false; }
    virtual void checkClipboard(const std::optional<QString>& text) { Q_UNUSED(text); }
    // A fresh look for WARP and other VPNs, made whenever the panel opens.
    virtual void refreshNetwork() { }
    // A hand-off link reached the application.
    virtual void receiveHandoff(const QString& link) { Q_UNUSED(link); }
    virtual void clearHandoffError() { }
    // The camera's permission prompt is up: closing the panel keeps the scanner page.
    [[nodiscard]] virtual bool cameraAsking() const { return false; }
    // The launch's work on the models once the panel is built, in this order: open at login on
    // the first launch, the usage counter and its first-launch milestone, the build's resume,
    // then (with no build saved) the helper's migration and update. None of it in a demo.
    virtual void launchWork() { }
};
