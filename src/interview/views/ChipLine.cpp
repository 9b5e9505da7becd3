/*
 * Keeps one animated entry per chip id. setChips stores the list and calls place with animation,
 * and a resize calls it without. place lays the chips out left to right starting at minus the
 * overflow, matches each chip to a live entry by id, makes entries for new ids and marks the rest
 * as leaving. dropLeft erases leaving entries once their fade has stopped. drawn turns the entries
 * into rectangles and opacities, and paintEvent draws them into an offscreen layer before masking
 * the leading edge.
 */
#include "interview/views/ChipLine.h"

#include "interview/views/InterviewStyle.h"
#include "ui/AnimatedValue.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// An arriving chip starts at 85% of its size and 14 pixels low, and reaches full size and its
// place as its presence reaches 1.
constexpr qreal arrivingScale = 0.85;
constexpr qreal arrivingRise = 14;

// Uses the chip font and is built once on the first call. estimate and chipHeight both measure
// with it, so the sizes match what paintEvent draws.
const QFontMetricsF& metrics()
{
    static const QFontMetricsF measure(ChipLine::font());
    return measure;
}

} // namespace

ChipLine::ChipLine(QWidget* parent)
    : QWidget(parent)
    , m_fade(new AnimatedValue(0, this))
{
    // One line high, with an expanding width. minimumSizeHint allows a width of zero, and then the
    // chips overflow and slide left.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(lineHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ChipLine::~ChipLine() = default;

const QFont& ChipLine::font()
{
    static const QFont chipFont = Theme::font(10.5);
    return chipFont;
}

int ChipLine::estimate(const QString& text)
{
    // Rounded up, so a sum of widths never falls short. For example, a text 40.3 pixels wide gives
    // 41 + 16 = 57.
    return static_cast<int>(std::ceil(metrics().horizontalAdvance(text))) + 2 * padX;
}

int ChipLine::total(const QList<Interview::Chip>& chips)
{
    // No chips means no gaps either; without this early return the size - 1 term would give -5.
    if (chips.isEmpty()) {
        return 0;
    }
    int sum = 0;
    for (const Interview::Chip& chip : chips) {
        sum += estimate(chip.text);
    }
    // n chips have n - 1 gaps. For example, three chips of 57 give 171 + 10 = 181.
    return sum + spacing * static_cast<int>(chips.size() - 1);
}

int ChipLine::overflow(const QList<Interview::Chip>& chips, int width)
{
    return std::max(total(chips) - width, 0);
}

QSize ChipLine::sizeHint() const
{
    return { total(m_chips), lineHeight };
}

QSize ChipLine::minimumSizeHint() const
{
    return { 0, lineHeight };
}

qreal ChipLine::chipHeight() const
{
    return std::ceil(metrics().height()) + 2 * padY;
}

void ChipLine::setChips(const QList<Interview::Chip>& chips)
{
    // An equal list changes nothing, so no animation restarts.
    if (chips == m_chips) {
        return;
    }
    m_chips = chips;
    QStringList texts;
    for (const Interview::Chip& chip : chips) {
        texts << chip.text;
    }
    setAccessibleName(texts.join(QStringLiteral(", ")));
    place(true);
    updateGeometry();
}

void ChipLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Overflow depends on the width, so a resize places the chips again, at once and without
    // animation.
    place(false);
}

void ChipLine::place(bool animated)
{
    const Motion::Curve curve = InterviewStyle::curve();
    const int shift = overflow(m_chips, width());
    // With a total of 181 and a width of 150, the first chip starts at -31 and the last ends at
    // 150, so the newest chips stay in view.
    qreal x = -shift;
    // Indexed like m_entries as it stood on entry. Each new entry pushes true, so the indexes keep
    // matching.
    std::vector<bool> kept(m_entries.size(), false);
    for (const Interview::Chip& chip : m_chips) {
        auto found = std::find_if(
            m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.chip.id == chip.id && !e.leaving; });
        if (found == m_entries.end()) {
            // A new chip starts at its final x. Only its presence animates up from 0, or it stands
            // at 1 when there is no animation.
            Entry entry { chip, new AnimatedValue(x, this), new AnimatedValue(animated ? 0 : 1, this) };
            if (animated) {
                entry.presence->animateTo(1, curve);
            }
            m_entries.push_back(entry);
            kept.push_back(true);
        } else {
            found->chip = chip;
            if (animated) {
                found->x->animateTo(x, curve);
            } else {
                found->x->set(x);
            }
            kept[static_cast<std::size_t>(found - m_entries.begin())] = true;
        }
        // Advances by the chip's width plus the gap, the same sum that total makes.
        x += estimate(chip.text) + spacing;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        // Entries that are already leaving keep their running fade.
        if (kept[i] || entry.leaving) {
            continue;
        }
        entry.leaving = true;
        if (animated) {
            // Queued, so dropLeft runs after the finished animation has returned from its signal.
            // leaving is set first, so each entry connects only once.
            connect(entry.presence, &AnimatedValue::finished, this, &ChipLine::dropLeft, Qt::QueuedConnection);
            entry.presence->animateTo(0, curve);
        } else {
            entry.presence->set(0);
        }
    }
    // The fade is all or nothing: any overflow fades the leading edge fully, and leadingOpacity
    // reads 1 minus this value.
    const qreal fade = shift > 0 ? 1 : 0;
    if (animated) {
        m_fade->animateTo(fade, curve);
    } else {
        m_fade->set(fade);
    }
    // Without animation, leaving entries already stand at 0 and are erased here at once.
    dropLeft();
    update();
}

void ChipLine::dropLeft()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // A leaving entry stays until its fade stops moving. Then its two animated values are
        // deleted later and the entry is erased.
        if (it->leaving && !it->presence->isMoving()) {
            it->x->deleteLater();
            it->presence->deleteLater();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    update();
}

qreal ChipLine::leadingOpacity() const
{
    return 1 - m_fade->value();
}

QList<ChipLine::Drawn> ChipLine::drawn() const
{
    QList<Drawn> chips;
    const qreal h = chipHeight();
    // The chips are centred vertically in the 22-pixel line.
    const qreal top = (lineHeight - h) / 2;
    for (const Entry& entry : m_entries) {
        const qreal p = entry.presence->value();
        QRectF rect(entry.x->value(), top, estimate(entry.chip.text), h);
        // Leaving chips keep their laid-out rectangle and only fade.
        if (!entry.leaving) {
            // Arriving: up from below, growing about its centre.
            const qreal scale = arrivingScale + (1 - arrivingScale) * p;
            // For example, at p = 0.5 the scale is 0.925 and the centre sits 7 pixels low; at p =
            // 1 the rectangle is exactly as laid out.
            const QPointF centre = rect.center() + QPointF(0, arrivingRise * (1 - p));
            rect = QRectF(
                centre.x() - rect.width() * scale / 2, centre.y() - h * scale / 2, rect.width() * scale, h * scale);
        }
        chips.append({ entry.chip.id, entry.chip.text, rect, p });
    }
    return chips;
}

void ChipLine::paintEvent(QPaintEvent*)
{
    if (m_entries.empty() || width() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The chips are painted into a transparent layer at device resolution, so the DestinationIn
    // mask below fades only the chips and not what lies under the widget.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor primary = Theme::primary(this);
        const QColor fill = Theme::faded(primary, 0.08);
        p.setFont(font());
        for (const Drawn& chip : drawn()) {
            // Chips that have fully faded are skipped.
            if (chip.opacity <= 0) {
                continue;
            }
            p.setOpacity(chip.opacity);
            const qreal radius = chip.rect.height() / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(Theme::continuousRect(chip.rect, radius));
            // The edge, inside the capsule.
            p.setPen(QPen(fill, 1));
            p.setBrush(Qt::NoBrush);
            // Inset by half a pixel, so the 1-pixel edge lies wholly inside the capsule.
            p.drawPath(Theme::continuousRect(chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
            p.setPen(Theme::secondary(this));
            // The text is laid out at the unscaled chip height and then scaled with the rectangle,
            // so an arriving chip's label grows along with its capsule.
            const qreal scale = chip.rect.height() / chipHeight();
            p.save();
            p.translate(chip.rect.center());
            p.scale(scale, scale);
            const qreal w = chip.rect.width() / scale;
            p.drawText(QRectF(-w / 2, -chipHeight() / 2, w, chipHeight()), Qt::AlignCenter, chip.text);
            p.restore();
        }
        // The leading edge fades out when the row runs over it.
        const qreal edge = leadingOpacity();
        // Masking happens only while the row overflows or the fade is moving.
        if (edge < 1) {
            QLinearGradient mask(0, 0, fadeWidth, 0);
            mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, static_cast<float>(edge)));
            mask.setColorAt(1, Qt::black);
            p.setOpacity(1);
            // DestinationIn multiplies the layer's alpha by the gradient's. At x = 0 the chips
            // take the edge opacity, and they reach full opacity at 26 pixels.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, fadeWidth, height()), mask);
        }
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
}
