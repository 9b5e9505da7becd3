#pragma once

#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// The camera's live picture: the newest frame of a video sink, scaled to fill the whole widget
// (cropping rather than letterboxing), within a rounded rectangle. Frames are only turned into
// pictures while the widget is visible.
class CameraPreview : public QWidget
{
    Q_OBJECT
public:
    // `sink` is not owned; the preview follows it while both live.
    explicit CameraPreview(QVideoSink* sink, qreal cornerRadius = 0, QWidget* parent = nullptr);

    // Follows `sink` from now on (none: shows nothing); the picture of the one before goes.
    void setSink(QVideoSink* sink);

    // The newest frame as shown, for tests; null before the first.
    [[nodiscard]] QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frameArrived(const QVideoFrame& frame);

    QPointer<QVideoSink> m_sink;
    qreal m_cornerRadius;
    QVideoFrame m_frame;
};
