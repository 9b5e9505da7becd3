#pragma once

#include "tunnel/WiFiLoginState.h"

#include <QString>
#include <QUrl>

#include <functional>

// What the tunnel model needs of the collaborators around it (the onboarding interview, the
// server builder, the QR camera, the hand-off receiver and the Wi-Fi sign-in). Each is a closure
// so that the model is complete on its own; an unset closure is never called: it does nothing and
// answers false (callIfSet).
struct TunnelLinks
{
    // The interview is still to be shown.
    std::function<bool()> interviewShows;
    // A server is known: the interview ends.
    std::function<void()> serverExists;
    // The builder shows a set-up page.
    std::function<bool()> setupPageOpen;
    // Start the camera; `found` gets the text of each hand-off code, on the main thread.
    std::function<void(std::function<void(QString)> found)> startScanner;
    std::function<void()> stopScanner;
    // A hand-off link reached the application.
    std::function<void(QUrl)> receiveHandoff;
    // The tunnel was switched (on or off).
    std::function<void(bool on)> tunnelSwitched;
    // Show a canned Wi-Fi sign-in state.
    std::function<void(WiFiLoginState)> previewWiFi;
};
