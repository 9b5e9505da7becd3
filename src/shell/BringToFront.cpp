/*
 * Raises and activates every visible top-level window of the application.
 */
#include "shell/BringToFront.h"

#include <QGuiApplication>
#include <QWindow>

void bringToFront()
{
    // Without a GUI application there are no windows to raise, so a console run returns at once.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible()) {
            window->raise();
            window->requestActivate();
        }
    }
}
