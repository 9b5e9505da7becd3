#include "shell/FirstPaintMark.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace {

void writeMark(const QString& path)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
    }
}

// Watches every widget's events until one inside the window paints: a window's first frame is
// painted widget by widget within one turn, so the first of them tells that the frame is under way.
class Watcher : public QObject
{
public:
    Watcher(QWidget* window, QString path)
        : QObject(window)
        , m_window(window)
        , m_path(std::move(path))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [path = m_path] { writeMark(path); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QString m_path;
};

} // namespace

namespace FirstPaintMark {

void watch(QWidget* window)
{
    const QString path = qEnvironmentVariable("SKERROW_READY_MARK");
    if (window && !path.isEmpty()) {
        new Watcher(window, path);
    }
}

} // namespace FirstPaintMark
