#include "ui/TunnelIcon.h"

#include "platform/Brand.h"
#include "platform/Resources.h"
#include "ui/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <charconv>
#include <cmath>
#include <numbers>

namespace TunnelIcon {

namespace {

// The opening text of the two polylines that the connecting animation moves. Nothing else in the
// drawing is touched, so the rest of it can change freely.
const QByteArray markerA = QByteArrayLiteral("<polyline class=\"st0\" points=\"309.09 494.71");
const QByteArray markerB = QByteArrayLiteral("<polyline class=\"st0\" points=\"309.09 664.43");
constexpr double delayB = 0.22;

std::optional<QByteArray> readResource(const QString& name)
{
    QFile file(Resources::path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QByteArray fixed(double value, int decimals)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return QByteArray(text, int(result.ptr - text));
}

QImage blank(QSize size, qreal devicePixelRatio)
{
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QString name(State state)
{
    switch (state) {
    case State::Disconnected:
        return QStringLiteral("disconnected");
    case State::Connecting:
        return QStringLiteral("connecting");
    case State::Connected:
        return QStringLiteral("connected");
    case State::Warning:
        return QStringLiteral("warning");
    }
    return {};
}

QString resourceName(State state)
{
    return QStringLiteral("cloud-bolt_") + name(state) + QStringLiteral(".svg");
}

QImage render(const QByteArray& svg, QSize size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image = blank(size, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

Image image(State state, QSize size, qreal devicePixelRatio)
{
    if (const auto svg = readResource(resourceName(state))) {
        QImage drawn = render(*svg, size, devicePixelRatio);
        if (!drawn.isNull()) {
            return { drawn, Brand::name + QLatin1Char(' ') + name(state) };
        }
    }
    // The glyph grid's 24 units are 1.15 times the point size: this fills the square.
    QImage fallback = blank(size, devicePixelRatio);
    QPainter painter(&fallback);
    Symbols::paint(
        painter, QStringLiteral("icloud"), QRectF(QPointF(0, 0), QSizeF(size)), size.height() / 1.15, Qt::black);
    painter.end();
    return { fallback, Brand::name };
}

QByteArray frameAttributes(double delay, double t)
{
    const double b = t - delay + 1.0;
    const double f = b - std::floor(b);
    const double s = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * f);
    const double opacity = 0.3 + 0.7 * s;
    const double dy = -28.0 * s;
    // Printed the same in every locale (the application runs in the user's, where the decimal
    // point may be a comma), and a rise of nothing keeps its sign.
    return QByteArrayLiteral("opacity=\"") + fixed(opacity, 3) + QByteArrayLiteral("\" transform=\"translate(0 ")
        + fixed(dy, 1) + QByteArrayLiteral(")\" ");
}

QList<QByteArray> frameDocuments(const QByteArray& connectingSvg)
{
    if (!connectingSvg.contains(markerA) || !connectingSvg.contains(markerB)) {
        return {};
    }
    const QByteArray points = QByteArrayLiteral("points=");
    QList<QByteArray> documents;
    documents.reserve(frameCount);
    for (int i = 0; i < frameCount; ++i) {
        const double t = double(i) / double(frameCount);
        QByteArray document = connectingSvg;
        for (const auto& [marker, delay] : { std::pair { markerA, 0.0 }, std::pair { markerB, delayB } }) {
            QByteArray replacement = marker;
            replacement.replace(points, frameAttributes(delay, t) + points);
            document.replace(marker, replacement);
        }
        documents.append(document);
    }
    return documents;
}

const QList<QImage>& connectingFrames(qreal devicePixelRatio)
{
    static QHash<qreal, QList<QImage>> made;
    const auto found = made.constFind(devicePixelRatio);
    if (found != made.constEnd()) {
        return *found;
    }
    QList<QImage> frames;
    if (const auto svg = readResource(resourceName(State::Connecting))) {
        for (const QByteArray& document : frameDocuments(*svg)) {
            QImage frame = render(document, menuBarSize, devicePixelRatio);
            // A frame that cannot be drawn is left out; the animation runs on the others.
            if (!frame.isNull()) {
                frames.append(frame);
            }
        }
    }
    return *made.insert(devicePixelRatio, frames);
}

int frameAt(qint64 milliseconds, int count)
{
    if (count <= 0) {
        return 0;
    }
    const qint64 frame = milliseconds / frameIntervalMs;
    const qint64 index = frame % count;
    return int(index < 0 ? index + count : index);
}

} // namespace TunnelIcon
