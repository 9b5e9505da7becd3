// The floor the application is measured against: the least a Qt tray application with a panel
// like ours does. A tray icon drawn in code, and a frameless panel 320 pixels wide at the top
// right with a title, a divider, a caption, a status line and two buttons, shown at start. It
// marks its first event-loop turn the way the application does (SKERROW_READY_MARK).
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

namespace {

void markReady()
{
    const QString path = qEnvironmentVariable("SKERROW_READY_MARK");
    if (path.isEmpty()) {
        return;
    }
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
    }
}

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
    panel.show();

    QTimer::singleShot(0, &application, markReady);
    return QApplication::exec();
}
