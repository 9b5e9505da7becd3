/*
 * Resolves a two-letter code to an SVG resource path, caches one QSvgRenderer per path for the
 * whole run, and paints the flag fitted and rounded into a box, or the globe symbol when no
 * renderer loads. The widget and the static paint() share the same cache through renderer().
 */
#include "ui/FlagImage.h"

#include "platform/Resources.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

// One renderer per code, kept for the run; none when the drawing is missing or does not load.
QSvgRenderer* renderer(const std::optional<QString>& code)
{
    if (!code) {
        return nullptr;
    }
    const std::optional<QString> path = FlagImage::resourcePath(*code);
    if (!path) {
        return nullptr;
    }
    // Failures are cached too, as null renderers, so a missing or broken file is checked only
    // once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const auto found = renderers.constFind(*path);
    if (found != renderers.constEnd()) {
        return found->get();
    }
    std::shared_ptr<QSvgRenderer> made;
    if (QFile::exists(*path)) {
        made = std::make_shared<QSvgRenderer>(*path);
        if (!made->isValid()) {
            made.reset();
        }
    }
    renderers.insert(*path, made);
    return made.get();
}

} // namespace

FlagImage::FlagImage(const std::optional<QString>& code, QWidget* parent)
    : QWidget(parent)
    , m_code(code)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlagImage::setCode(const std::optional<QString>& code)
{
    if (code == m_code) {
        return;
    }
    m_code = code;
    update();
}

std::optional<QString> FlagImage::resourcePath(const QString& code)
{
    if (code.size() != 2) {
        return std::nullopt;
    }
    for (const QChar c : code) {
        // Only a to z pass, so no separator, dot or capital letter reaches the path.
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) {
            return std::nullopt;
        }
    }
    return Resources::path(QStringLiteral("flags/%1.svg").arg(code));
}

bool FlagImage::hasFlag(const std::optional<QString>& code)
{
    return renderer(code) != nullptr;
}

QRectF FlagImage::paint(
    QPainter& painter, const QRectF& box, const std::optional<QString>& code, const QColor& fallback)
{
    QSvgRenderer* flag = renderer(code);
    if (!flag) {
        // The globe is sized at the box height divided by 1.3, about 16.9 for a 22-pixel box.
        Symbols::paint(painter, QStringLiteral("globe"), box, box.height() / 1.3, fallback);
        return box;
    }
    const QSizeF natural = flag->viewBoxF().size();
    // Example: a 640×480 view box in a 22×22 box fits to 22×16.5, centred 2.75 from the top.
    QSizeF fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Softly rounded, with a hairline edge, so that a white field still reads as a flag on a light panel.
    const QPainterPath outline = Theme::continuousRect(target, 2.5);
    painter.setClipPath(outline);
    flag->render(&painter, target);
    painter.setClipping(false);
    // Clipping is off so the hairline is not cut; inset by half its 0.75 pen width, it lies just
    // inside the flag.
    painter.setPen(QPen(QColor(0, 0, 0, 38), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuousRect(target.adjusted(0.375, 0.375, -0.375, -0.375), 2.2));
    painter.restore();
    return target;
}

void FlagImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_code, Theme::secondary(this));
}
