// The one main of every test program: the application object the test needs, then GoogleTest.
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
    TestApplication app(argc, argv);
#if SKERROW_TEST_APP == 2
    WidgetHarness::prepareApplication();
#endif
    return RUN_ALL_TESTS();
}
