#include "shell/LaunchActions.h"

#include "shell/StatusItem.h"
#include "shell/TunnelApp.h"
#include "tunnel/TunnelModel.h"
#include "ui/Theme.h"

#include <QTimer>

namespace LaunchActions {

namespace {

// Without a tray host the panel opened with the launch and is the only way in: a timed toggle
// then leaves it open instead of closing it for good.
void toggle(TunnelApp* app)
{
    const StatusItem* item = app->statusItem();
    if (app->panelVisible() && item && !item->hostAvailable()) {
        return;
    }
    app->togglePanel();
}

} // namespace

void run(const LaunchArguments& arguments, TunnelApp& app, DemoState::Targets targets, const Clock& clock)
{
    TunnelApp* application = &app;
    if (arguments.popover) {
        QTimer::singleShot(LaunchArguments::popoverDelayMs, application, [application] { toggle(application); });
    }
    if (arguments.menu) {
        QTimer::singleShot(LaunchArguments::menuDelayMs, application, [application] { application->showStatusMenu(); });
    }

    if (arguments.demoState) {
        DemoState::apply(*arguments.demoState, targets, clock);
        if (arguments.light) {
            Theme::apply(Theme::Appearance::Light);
        }
        if (arguments.dark) {
            Theme::apply(Theme::Appearance::Dark);
        }
        QTimer::singleShot(LaunchArguments::demoPanelDelayMs, application, [application] { toggle(application); });
    }

    if (arguments.demoSettings) {
        TunnelModel* model = &targets.model;
        QTimer::singleShot(LaunchArguments::settingsOpenMs, model, [model] { model->setShowSettings(true); });
        QTimer::singleShot(LaunchArguments::settingsCloseMs, model, [model] { model->setShowSettings(false); });
    }
}

} // namespace LaunchActions
