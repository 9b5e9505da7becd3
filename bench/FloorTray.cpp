// The floor the application is measured against: the least a Qt tray application with a panel
// like ours does. A tray icon drawn in code, and a frameless panel 320 pixels wide at the top
// right with a title, a divider, a caption, a status line and two buttons, shown at start. It
// marks the first painted frame of its panel with the application's own code (SKERROW_READY_MARK).
// With "--menu" it opens its tray menu 4 s after the launch, when the application's "--menu"
// opens its status menu.
#include "shell/FirstPaintMark.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QIcon trayIcon()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(QRectF(2.5, 5.5, 13, 8));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QSystemTrayIcon tray(trayIcon());
    tray.setToolTip(QStringLiteral("Floor"));
    QMenu menu;
    menu.addAction(QStringLiteral("Connected"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Open Floor"));
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);
    tray.setContextMenu(&menu);
    tray.show();

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&panel);
    auto* title = new QLabel(QStringLiteral("Floor"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    layout->addWidget(new QLabel(QStringLiteral("Status")));
    layout->addWidget(new QLabel(QStringLiteral("Not set up")));
    layout->addWidget(new QPushButton(QStringLiteral("Set Up Server")));
    layout->addWidget(new QPushButton(QStringLiteral("Import Server Profile…")));
    panel.setFixedWidth(320);
    panel.adjustSize();
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    panel.move(area.x() + area.width() - 326, area.y() + 6);
    FirstPaintMark::watch(&panel);
    panel.show();

    if (QApplication::arguments().contains(QStringLiteral("--menu"))) {
        QTimer::singleShot(4000, &menu, [&menu, &panel] {
            panel.hide();
            menu.popup(panel.geometry().topRight());
        });
    }
    return QApplication::exec();
}
