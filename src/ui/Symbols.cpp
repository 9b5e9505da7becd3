/*
 * Loads each glyph's SVG from the resources, rescales its stroke widths for the weight asked, and
 * keeps one renderer per name and weight. image() renders through that renderer into a tinted
 * bitmap at the device pixel ratio and caches the result; paint() centres that bitmap on whole
 * device pixels. The source, renderer and reported-name tables are function-local statics that are
 * never cleared. Failures are stored in them too, so a missing glyph is read and warned about
 * once.
 */
#include "ui/Symbols.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcSymbols, "skerrow.ui.symbols")

namespace {

// A glyph's 24-unit grid spans a bit more than its point size, as symbols set beside text
// stand a little taller than its capitals.
constexpr qreal gridUnitsPerPoint = 24.0 / 1.15;

qreal strokeScale(Symbols::Weight weight)
{
    // The drawings are made with 2-unit strokes, the regular weight.
    switch (weight) {
    case Symbols::Weight::Light:
        return 0.78;
    case Symbols::Weight::Regular:
        return 1.0;
    case Symbols::Weight::Medium:
        return 1.15;
    case Symbols::Weight::Semibold:
        return 1.3;
    case Symbols::Weight::Bold:
        return 1.45;
    case Symbols::Weight::Heavy:
        return 1.6;
    }
    // Reached only for a value outside the enum, which falls back to regular strokes.
    return 1.0;
}

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

QByteArray source(const QString& name)
{
    // Empty text is stored too, so a name with no file is looked up only once; an unreadable file
    // looks the same as an absent one.
    static QHash<QString, QByteArray> sources;
    const auto found = sources.constFind(name);
    if (found != sources.constEnd()) {
        return *found;
    }
    QFile file(resourcePath(name));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        text = file.readAll();
    }
    sources.insert(name, text);
    return text;
}

QByteArray withWeight(const QByteArray& svg, Symbols::Weight weight)
{
    const qreal scale = strokeScale(weight);
    if (scale == 1.0) {
        return svg;
    }
    // Only attributes written as stroke-width="number" are scaled, and widths set in style
    // attributes are left as drawn. At Bold, "2" becomes "2.900".
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype last = 0;
    auto it = width.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * scale, 0, 'f', 3);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

QSvgRenderer* renderer(const QString& name, Symbols::Weight weight)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // Keyed by name and weight number, so Bold "bolt" is "bolt/4".
    const QString key = name + QLatin1Char('/') + QString::number(static_cast<int>(weight));
    const auto found = renderers.constFind(key);
    if (found != renderers.constEnd()) {
        return found->get();
    }
    const QByteArray svg = source(name);
    std::shared_ptr<QSvgRenderer> made;
    if (!svg.isEmpty()) {
        made = std::make_shared<QSvgRenderer>(withWeight(svg, weight));
        // A renderer that cannot parse the rewritten text is dropped, so an invalid drawing counts
        // as missing.
        if (!made->isValid()) {
            made.reset();
        }
    }
    // A null renderer is stored as well, so later calls for a missing glyph return null without
    // reading the file again.
    renderers.insert(key, made);
    return made.get();
}

void reportMissing(const QString& name)
{
    // Once per name: a missing glyph in a page that repaints every frame would flood the log.
    static QSet<QString> reported;
    if (!reported.contains(name)) {
        reported.insert(name);
        qCWarning(lcSymbols) << "no glyph for symbol" << name;
    }
}

} // namespace

namespace Symbols {

const QStringList& names()
{
    static const QStringList all {
        // status item, panel header and status rows
        QStringLiteral("icloud"),
        QStringLiteral("gearshape"),
        QStringLiteral("questionmark.circle"),
        QStringLiteral("checkmark"),
        QStringLiteral("server.rack"),
        QStringLiteral("arrow.triangle.branch"),
        // warning and sign-in cards, set-up problems
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("pause.circle.fill"),
        QStringLiteral("wifi.exclamationmark"),
        // status menu
        QStringLiteral("arrow.down"),
        QStringLiteral("arrow.up"),
        QStringLiteral("arrow.down.to.line"),
        QStringLiteral("arrow.up.to.line"),
        QStringLiteral("arrow.left.arrow.right"),
        QStringLiteral("timer"),
        // location grid
        QStringLiteral("globe"),
        // set-up page and the key guide
        QStringLiteral("personalhotspot"),
        QStringLiteral("doc.on.clipboard"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("circle"),
        QStringLiteral("power"),
        // settings page
        QStringLiteral("laptopcomputer.and.iphone"),
        QStringLiteral("slider.horizontal.3"),
        QStringLiteral("bolt"),
        QStringLiteral("lock"),
        QStringLiteral("doc.text"),
        QStringLiteral("qrcode"),
        QStringLiteral("qrcode.viewfinder"),
        QStringLiteral("arrow.down.circle"),
        QStringLiteral("waveform.path.ecg"),
        QStringLiteral("ellipsis"),
        QStringLiteral("doc.plaintext"),
        QStringLiteral("trash"),
        QStringLiteral("xmark"),
        // interview
        QStringLiteral("iphone"),
        QStringLiteral("laptopcomputer"),
    };
    return all;
}

bool exists(const QString& name)
{
    // Checks at the regular weight, which also loads and caches that renderer.
    return renderer(name, Weight::Regular) != nullptr;
}

QSizeF size(const QString& name, qreal pointSize)
{
    QSvgRenderer* r = renderer(name, Weight::Regular);
    if (!r) {
        return {};
    }
    // The viewBox is scaled by points per unit, so a 24 by 24 box at 13 points is about 14.95
    // square.
    return r->viewBoxF().size() * (pointSize / gridUnitsPerPoint);
}

QImage tinted(QImage image, const QColor& colour)
{
    if (image.isNull()) {
        return image;
    }
    // Converts first, so the image has the alpha channel that SourceIn keeps.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QPainter p(&image);
    // SourceIn keeps each pixel's coverage and replaces its colour, so any colour in the drawing
    // is ignored. A colour at half alpha halves every pixel's alpha.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size())), colour);
    return image;
}

QImage image(const QString& name, qreal pointSize, const QColor& colour, Weight weight, qreal devicePixelRatio)
{
    QSvgRenderer* r = renderer(name, weight);
    if (!r) {
        reportMissing(name);
        return {};
    }
    // The key holds every input that changes the pixels, with the colour written as eight hex
    // digits of ARGB.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(name)
                            .arg(static_cast<int>(weight))
                            .arg(pointSize)
                            .arg(devicePixelRatio)
                            .arg(colour.rgba(), 8, 16);
    // Holds up to 400 images at cost 1 each and drops the least recently used. The image returned
    // shares its pixels with the cached one.
    static QCache<QString, QImage> cache(400);
    if (const QImage* cached = cache.object(key)) {
        return *cached;
    }

    const QSizeF logical = r->viewBoxF().size() * (pointSize / gridUnitsPerPoint);
    const QSizeF pixels = logical * devicePixelRatio;
    // Rounds up so the unrounded target fits: 13 points at ratio 2 is 29.9 px, which becomes 30.
    QImage out(QSize(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height()))),
        QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF target(QPointF(0, 0), pixels);
        r->render(&p, target);
        const QString cutout = QStringLiteral("cutout");
        if (r->elementExists(cutout)) {
            // Maps the cutout's bounds, with any transform on the element, from viewBox units to
            // target pixels. It then draws the cutout again with DestinationOut, so its shape is
            // erased from the glyph before tinting.
            const QRectF view = r->viewBoxF();
            QTransform toTarget;
            toTarget.scale(target.width() / view.width(), target.height() / view.height());
            toTarget.translate(-view.x(), -view.y());
            const QRectF where = toTarget.mapRect(r->transformForElement(cutout).mapRect(r->boundsOnElement(cutout)));
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            r->render(&p, cutout, where);
        }
    }
    out = tinted(std::move(out), colour);
    // Set after drawing, so the pixels stay as rendered and painters scale the image back to
    // logical units.
    out.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, new QImage(out));
    return out;
}

void paint(
    QPainter& painter, const QString& name, const QRectF& box, qreal pointSize, const QColor& colour, Weight weight)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage glyph = image(name, pointSize, colour, weight, dpr);
    if (glyph.isNull()) {
        return;
    }
    // Converts back to logical size: a 30 px image at ratio 2 covers 15 units.
    const QSizeF logical = QSizeF(glyph.size()) / dpr;
    QRectF target(QPointF(0, 0), logical);
    target.moveCenter(box.center());
    // Whole device pixels keep thin strokes sharp.
    target.moveTopLeft(QPointF(std::round(target.left() * dpr) / dpr, std::round(target.top() * dpr) / dpr));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, glyph);
    painter.restore();
}

} // namespace Symbols
