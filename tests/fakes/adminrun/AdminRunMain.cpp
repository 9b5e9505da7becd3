// Installs or removes the helper as the application does: the tunnel model builds the command
// and the live administrator runner runs it, through pkexec when this program is not root. For
// the test that runs the administrator path for real, as an account of its own. Usage:
//   skerrow_adminrun install RESOURCES HELPER_DIR STATE_DIR PROFILE_FILE
//   skerrow_adminrun remove RESOURCES HELPER_DIR STATE_DIR
// Prints "installed <server name>" or "removed" and exits 0; otherwise prints the text the
// model would show and exits 1 (2 when the prompt was dismissed).
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/TunnelGraph.h"
#include "platform/Admin.h"
#include "platform/Cancelled.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "tunnel/LiveTunnelServices.h"
#include "tunnel/TunnelModel.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <exception>

namespace {

// Runs `task` to its end on this thread's event loop, rethrowing what it threw.
void finish(QCoro::Task<> task)
{
    bool done = false;
    std::exception_ptr error;
    auto driver = [](QCoro::Task<> task, bool& done, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }(std::move(task), done, error);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

int say(const QString& text, int code)
{
    std::fputs(text.toLocal8Bit().constData(), code == 0 ? stdout : stderr);
    std::fputc('\n', code == 0 ? stdout : stderr);
    return code;
}

// Makes the model and runs the one install or removal.
int act(const QStringList& args, bool install)
{
    const QString resources = args.at(1);
    const QString helperDir = args.at(2);
    const QString stateDir = args.at(3);

    Settings settings(stateDir + QStringLiteral("/Skerrow.ini"));
    ManualClock clock;
    Admin admin(Admin::liveOptions());
    LoginItem loginItem(stateDir + QStringLiteral("/autostart/skerrow.desktop"), QStringLiteral("/bin/true"));
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    TunnelGraph graph;
    TunnelModel model(graph.services(settings, clock, HelperPaths(helperDir, stateDir),
        TunnelServices { admin, loginItem, dialogs, clipboard, resources, LiveTunnelServices::userName() }));

    try {
        if (install) {
            QFile file(args.at(4));
            if (!file.open(QIODevice::ReadOnly)) {
                return say(QStringLiteral("the profile can't be read"), 64);
            }
            finish(model.installProfile(file.readAll(), TunnelModel::installPrompt, false));
            return say(
                QStringLiteral("installed ") + (model.server() ? model.server()->name : QStringLiteral("nothing")), 0);
        }
        finish(model.removeHelper(TunnelModel::removePrompt));
        return say(QStringLiteral("removed"), 0);
    } catch (const Cancelled&) {
        return say(TunnelModel::describe(std::current_exception()), 2);
    } catch (...) {
        return say(TunnelModel::describe(std::current_exception()), 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool install = args.value(0) == QLatin1String("install") && args.size() == 5;
    const bool remove = args.value(0) == QLatin1String("remove") && args.size() == 4;
    if (!install && !remove) {
        return say(
            QStringLiteral("usage: skerrow_adminrun install|remove RESOURCES HELPER_DIR STATE_DIR [PROFILE]"), 64);
    }
    const int code = act(args, install);
    // The model's loops, woken as cancelled when their clock went, end on the event loop.
    ManualClock::settle();
    return code;
}
