// Quits the way the application does while a tool it started is still running: the tool ignores
// the request to stop, its wait is cancelled, a few turns of the event loop let the stopped work
// end, and the program returns. A test then sees whether the tool outlived the program. Usage:
//   skerrow_shellexit PID_FILE
// The tool writes its process id to PID_FILE; the program exits 0 once it has returned, or 2
// when the tool never started.
#include "platform/CancelToken.h"
#include "platform/LiveClock.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString pidFile = app.arguments().value(1);
    LiveClock clock;
    CancelToken token;
    auto task = Shell::output(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo $$ > \"$0\"; exec sleep 60"), pidFile }, 60s, clock,
        token);
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(pidFile).size() == 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    if (QFileInfo(pidFile).size() == 0) {
        std::fprintf(stderr, "the tool didn't start\n");
        return 2;
    }
    token.cancel();
    // As the application's own end: a few turns that do not wait.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return 0;
}
