#include "handoff/views/CameraPreview.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVideoSink>

CameraPreview::CameraPreview(QVideoSink* sink, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSink(sink);
}

void CameraPreview::setSink(QVideoSink* sink)
{
    // A sink that went is already none here, yet its picture is still to be let go.
    if (sink && m_sink == sink) {
        return;
    }
    if (m_sink) {
        disconnect(m_sink, nullptr, this, nullptr);
    }
    m_sink = sink;
    m_frame = sink ? sink->videoFrame() : QVideoFrame();
    if (sink) {
        // The sink may be fed on the capture pipeline's thread; the frame is taken over here.
        connect(sink, &QVideoSink::videoFrameChanged, this, &CameraPreview::frameArrived, Qt::QueuedConnection);
    }
    update();
}

void CameraPreview::frameArrived(const QVideoFrame& frame)
{
    m_frame = frame;
    if (isVisible()) {
        update();
    }
}

QImage CameraPreview::picture() const
{
    return m_frame.isValid() ? m_frame.toImage() : QImage();
}

void CameraPreview::paintEvent(QPaintEvent*)
{
    const QImage image = picture();
    if (image.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_cornerRadius > 0) {
        p.setClipPath(Theme::continuousRect(QRectF(rect()), m_cornerRadius));
    }
    // Aspect fill: the larger of the two scales, centred, so the picture covers the widget.
    const QSizeF size = image.size();
    const qreal scale = std::max(width() / size.width(), height() / size.height());
    const QSizeF drawn = size * scale;
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    p.drawImage(target, image);
}
