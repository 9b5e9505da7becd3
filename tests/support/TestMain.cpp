// The one main of every test program: the application object the test needs, then GoogleTest.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QEvent>

#if SKERROW_TEST_APP == 2
#include "support/widgets/WidgetHarness.h"

#include <QApplication>
using TestApplication = QApplication;
#elif SKERROW_TEST_APP == 1
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Coroutines that a finished test told to stop (a cancelled sleep, a wait that lost its race)
// may still have their resumption queued when the last test returns. Letting the event loop
// run until it has nothing left to do resumes them, so they end and free their frames instead
// of being torn down half-way with the application. Bounded, in case something keeps posting.
void drainEventQueue()
{
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    const QDeadlineTimer limit(5000);
    // A resumed coroutine may post the next step of another, so one quiet round is not enough.
    int quietRounds = 0;
    while (quietRounds < 3 && !limit.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy = dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
        quietRounds = busy ? 0 : quietRounds + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareEnvironment();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareApplication();
#endif
    const int result = RUN_ALL_TESTS();
    drainEventQueue();
    return result;
}
