#pragma once

#include "shell/PanelModels.h"

#include <functional>

class QRCamera;
class QWidget;

// How the panel makes the pages that take its main slot, and the notice after a replaced server.
// A page is made when it enters the slot and deleted once it has left, so a page that keeps a
// timer while it shows simply starts it when made. Every page observes the models itself. A maker
// left empty (or one that makes nothing) gets its stand-in from placeholders().
struct PanelPages
{
    using Make = std::function<QWidget*(const PanelModels& models)>;

    // While settings are open.
    Make settings;
    // While the builder shows a set-up screen.
    Make setup;
    // While an iPhone's server waits for confirmation.
    Make incoming;
    // While the camera scanner is open.
    Make scanner;
    // While the hand-off code is shown.
    Make handoff;
    // While the first-launch interview shows.
    Make interview;
    // Under the status row after the server was replaced: `show` offers the hand-off code again,
    // `dismiss` forgets the notice.
    std::function<QWidget*(std::function<void()> show, std::function<void()> dismiss)> replacedNotice;

    // The pages made so far, and a stand-in for each page that has none of its own yet (its name
    // and a line about it). The scanner's stand-in stays until a camera is given.
    [[nodiscard]] static PanelPages placeholders();
    // The scanner page, showing `camera` (which must outlive the pages).
    [[nodiscard]] static Make cameraScanner(QRCamera& camera);
};
