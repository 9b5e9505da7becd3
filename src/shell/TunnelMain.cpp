#include "shell/TunnelMain.h"

#include "handoff/QRCamera.h"
#include "platform/Brand.h"
#include "platform/Bundle.h"
#include "shell/AppComposition.h"
#include "shell/DemoStores.h"
#include "shell/FirstPaintMark.h"
#include "shell/LaunchActions.h"
#include "shell/LaunchArguments.h"
#include "shell/MoveToApplications.h"
#include "shell/PanelPages.h"
#include "shell/PanelView.h"
#include "shell/PanelWindow.h"
#include "shell/SessionDesktop.h"
#include "shell/SingleInstance.h"
#include "shell/StatusMenu.h"
#include "shell/TunnelApp.h"
#include "tunnel/TunnelModel.h"
#include "ui/LiveDialogs.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <optional>

namespace {

int runIn(QApplication& application);

// The models stop their loops and probes as they go; each stopped one ends on a later turn of the
// event loop, which has already returned. A few more turns let them end, so nothing is left
// half-way when the process exits.
void finishStoppedWork()
{
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

namespace TunnelMain {

bool demoRequested(const QStringList& arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(),
        [](const QString& argument) { return argument.startsWith(QLatin1String("--demo-state=")); });
}

int run(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int code = runIn(application);
    finishStoppedWork();
    return code;
}

} // namespace TunnelMain

namespace {

int runIn(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("Skerrow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Skerrow"));
    // Closing an alert while the panel is hidden leaves no window; the application goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::apply(Theme::detect(QApplication::palette()));

    const QStringList arguments = QApplication::arguments();
    const bool demo = TunnelMain::demoRequested(arguments);

    // A demonstration's stores are throwaway ones, chosen before anything opens a store.
    std::optional<DemoStores> demoStores;
    if (demo) {
        demoStores.emplace();
        if (!demoStores->ready()) {
            std::fprintf(stderr, "skerrow: no temporary folder for the demonstration's data\n");
            return 1;
        }
    }
    AppComposition composition(demo ? DemoStores::identity(BuildInfo::bundled()) : BuildInfo::bundled());
    const BuildInfo& build = composition.live().build();
    QApplication::setDesktopFileName(build.applicationId);

    // The move comes before the claim: the moved copy starts while this one still runs, and
    // must not find the name taken and hand itself back to a copy that is about to go.
    if (!demo) {
        LiveDialogs dialogs;
        SessionDesktop desktop(build.applicationId);
        MoveToApplications::Config config;
        config.bundle = Bundle::running();
        config.isRelease = !build.updatePublicKey.isEmpty();
        MoveToApplications move(config, composition.settings(), dialogs, desktop);
        if (move.run()) {
            return 0;
        }
    }

    // A demonstration runs beside a real copy without handing anything to it or taking its name.
    SingleInstance instance(QDBusConnection::sessionBus(), build.applicationId);
    const QStringList links = SingleInstance::linksIn(arguments);
    if (!demo && instance.claim() == SingleInstance::Claim::Taken) {
        if (instance.handOver(links)) {
            return 0;
        }
        // The copy that had the name did not answer; it may have been on its way out.
        if (instance.claim() == SingleInstance::Claim::Taken) {
            std::fprintf(stderr, "skerrow: another copy is running but does not answer\n");
            return 1;
        }
    }

    TunnelModel& model = composition.makeModel();
    TunnelApp app(model, composition.links(), composition.clipboard());
    // A demonstration's state and appearance are in place before the panel is built, so that its
    // first frame shows them instead of changing from the real state to them; the timed openings
    // count from here.
    LaunchActions::run(LaunchArguments::parse(arguments), app,
        DemoState::Targets { model, &model.builder(), &model.interview() }, composition.live().clock());
    PanelModels panelModels;
    panelModels.tunnel = &model;
    panelModels.builder = &model.builder();
    panelModels.handoff = &model.handoffIn();
    panelModels.interview = &model.interview();
    panelModels.updates = &model.updates();
    panelModels.browser = &composition.browser();
    panelModels.build = &build;
    panelModels.clipboard = &composition.clipboard();
    panelModels.clock = &composition.live().clock();
    PanelPages pages = PanelPages::placeholders();
    if (QRCamera* camera = model.camera()) {
        pages.scanner = PanelPages::cameraScanner(*camera);
    }
    app.setPage(new PanelView(panelModels, std::move(pages)));
    if (QRCamera* camera = model.camera()) {
        // Answering the camera's permission prompt is a click outside the panel, which closes it
        // with the scanner still chosen; once the prompt is gone the panel comes back.
        QObject::connect(camera, &QRCamera::askingChanged, &app, [camera, &model, &app] {
            if (!camera->asking() && model.showScanner() && app.panel() && !app.panelVisible()) {
                app.openPanel();
            }
        });
    }
    StatusMenu statusMenu(model, composition.live().clock(), Brand::name);
    app.setStatusMenu(statusMenu.menu());
    statusMenu.onOpenPanel = [&app] { app.openPanel(); };
    QObject::connect(&instance, &SingleInstance::openRequested, &app, &TunnelApp::openLinks);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, &TunnelApp::reopen);
    QObject::connect(&instance, &SingleInstance::quitRequested, &application, &QCoreApplication::quit);
    app.launch(demo);
    // The panel shown by the launch paints once the event loop runs.
    FirstPaintMark::watch(app.panel());
    if (!links.isEmpty()) {
        app.openLinks(links);
    }
    return QApplication::exec();
}

} // namespace
