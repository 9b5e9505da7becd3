// The one main of every test program: the application object the test needs, then GoogleTest.
#include "support/QuietEventLoop.h"

#include <gtest/gtest.h>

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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareEnvironment();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QuietEventLoop<TestApplication> app(argc, argv);
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareApplication();
#endif
    const int result = RUN_ALL_TESTS();
    // What the tests left running ends before the program does.
    app.drain();
    return result;
}
