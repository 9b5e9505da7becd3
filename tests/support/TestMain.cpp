// The one main of every test program: the application object the test needs, then GoogleTest.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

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

// Counts the events it delivers, so that the end of the program can tell a quiet event loop.
class CountingApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool bookkeeping
            = type == QEvent::ChildAdded || type == QEvent::ChildRemoved || type == QEvent::ChildPolished;
        if (receiver != pacer && !bookkeeping) {
            delivered.fetch_add(1, std::memory_order_relaxed);
        }
        return TestApplication::notify(receiver, event);
    }

    std::atomic<quint64> delivered { 0 };
    // The drain's own timer, whose events do not count.
    std::atomic<QObject*> pacer { nullptr };
};

// Coroutines that a finished test told to stop, or left waiting on a peer that has gone, may
// still have their resumption queued (or about to be, from a network thread) when the last
// test returns. The event loop runs until it has been quiet for a moment, so that they end and
// free their frames instead of being torn down half-way with the application. Bounded, in case
// something keeps the loop busy for good.
void drainEventQueue(CountingApplication& app)
{
    constexpr int quietMs = 200;
    constexpr qint64 limitMs = 10000;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < limitMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const quint64 before = app.delivered.load(std::memory_order_relaxed);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        app.pacer = &timer;
        timer.start(quietMs);
        loop.exec();
        app.pacer = nullptr;
        if (app.delivered.load(std::memory_order_relaxed) == before) {
            break;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    CountingApplication app(argc, argv);
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareApplication();
#endif
    const int result = RUN_ALL_TESTS();
    drainEventQueue(app);
    return result;
}
