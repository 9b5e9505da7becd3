/*
 * Paints a mock of the provider's API page for the key guide: three rows with power switches, a
 * create button and a dialog that slides up with the demo key and a Copy button. Five
 * AnimatedValues follow the guide's booleans, and guideChanged() moves them along the curve that
 * each change carries. parts() is the one layout routine. Painting feeds it the values as they are
 * drawn now, while spots() feeds it the targets, so the guide points where each part comes to
 * rest. The marker then shifts those rectangles into the container's coordinates.
 */
#include "pages/KeyGuideCard.h"

#include "pages/GuideSpotMarker.h"
#include "pages/PowerIcon.h"
#include "ui/AnimatedValue.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Inner padding of the card; rows run from padX to width - padX.
constexpr qreal padX = 11;
constexpr qreal padY = 10;
constexpr qreal rowHeight = 26;
constexpr qreal radius = 16;
// How far below its place the dialog waits.
constexpr qreal dialogDrop = 120;

// The button's label ends in a full-width plus (U+FF0B) after a space. Few desktop fonts carry
// that character, and a fallback face draws it in its own weight and size (a small thin cross
// beside semibold text), so the plus is drawn as what the full-width form is: the label font's
// own plus, centred in a cell one em wide.
const QString createTitle = QStringLiteral("Create API Key");
const QString createGap = QStringLiteral(" ");
const QString createPlus = QStringLiteral("+");

// Shared by the layout and the painting of the create button, so the measured width and the drawn
// text match.
QFont createFont()
{
    return Theme::font(10, QFont::DemiBold);
}

// One em of `font`: the width of a full-width character.
qreal fullWidth(const QFont& font)
{
    // A pixel size is used as is; otherwise the point size is converted at 96 dpi, so 12 pt gives
    // 16 px.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

QColor white(qreal opacity)
{
    // Clamped, so callers may pass mixes or products that stray outside 0 to 1.
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}

QColor withAlpha(QColor colour, qreal opacity)
{
    // Scales the colour's own alpha: alpha 0.5 with opacity 0.2 gives 0.1.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

qreal mixed(qreal from, qreal to, qreal t)
{
    // Linear interpolation: t 0 gives from, 1 gives to, 0.5 the midpoint.
    return from + (to - from) * t;
}

QFont mono(qreal pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The pixel size is truncated to a whole pixel.
    font.setPixelSize(static_cast<int>(pixelSize));
    return font;
}

QFont sectionFont()
{
    QFont font = Theme::font(9);
    // The letter spacing widens the upper-cased section headers.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

qreal lineHeight(const QFont& font)
{
    // Rounded up, so the layout advances in whole pixels.
    return std::ceil(QFontMetricsF(font).height());
}

qreal textWidth(const QFont& font, const QString& text)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

void moveValue(AnimatedValue* value, bool on, const std::optional<Motion::Curve>& curve)
{
    const qreal target = on ? 1 : 0;
    // Nothing to do when the value already rests at the target; a value still moving is aimed
    // again, even when its target is the same.
    if (value->target() == target && !value->isMoving()) {
        return;
    }
    if (curve) {
        value->animateTo(target, *curve);
    } else {
        value->set(target);
    }
}

// A soft shadow under a rounded box: layers of widening outlines, densest near the edge.
void paintShadow(
    QPainter& painter, const QRectF& box, qreal cornerRadius, const QColor& colour, qreal blur, const QPointF& offset)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Widest layer first, so the narrower, stronger ones paint over it. With blur 14 the outermost
    // spreads 14 px at weight 1/64 and the innermost 1.75 px at 1/8; times 1.6 against an alpha of
    // 0.5, that gives 0.0125 and 0.1.
    const int layers = 8;
    for (int i = layers; i >= 1; --i) {
        const qreal spread = blur * i / layers;
        const qreal weight = 1.0 / layers * (1.0 - (i - 1.0) / layers);
        painter.setBrush(withAlpha(colour, weight * 1.6));
        painter.drawPath(
            Theme::continuousRect(box.translated(offset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                cornerRadius + spread / 2));
    }
    painter.restore();
}

} // namespace

KeyGuideCard::KeyGuideCard(KeyGuide& guide, const QString& accountHost, QWidget* parent)
    : QWidget(parent)
    , m_guide(guide)
    , m_host(accountHost)
{
    // The values start from the guide's current state, so a card built mid-loop shows that state
    // without animating to it.
    const KeyGuide::State& s = guide.state();
    m_on[0] = new AnimatedValue(s.apiOn ? 1 : 0, this);
    m_on[1] = new AnimatedValue(s.v4On ? 1 : 0, this);
    m_on[2] = new AnimatedValue(s.v6On ? 1 : 0, this);
    m_modal = new AnimatedValue(s.modal ? 1 : 0, this);
    m_copied = new AnimatedValue(s.copied ? 1 : 0, this);
    setObjectName(QStringLiteral("keyGuide.card"));
    // Only the width stretches; the layout sets the height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cardHeight());
    // The card is only a picture: mouse events go to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(accessibleText());
    connect(&guide, &KeyGuide::changed, this, &KeyGuideCard::guideChanged);
}

KeyGuideCard::~KeyGuideCard() = default;

QString KeyGuideCard::accessibleText()
{
    return QStringLiteral("On Vultr's API page: turn on API access, turn on Any IPv4 and Any IPv6, then create an API "
                          "key and copy it.");
}

QColor KeyGuideCard::fill()
{
    return QColor::fromRgbF(0.067f, 0.075f, 0.094f);
}

QColor KeyGuideCard::dialogFill()
{
    return QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

QColor KeyGuideCard::createInk()
{
    return white(0.95);
}

int KeyGuideCard::cardHeight() const
{
    // Any shares give the same height, because parts() fixes the height before it uses them, so
    // default shares serve.
    return static_cast<int>(std::ceil(parts(Shares {}).height));
}

QSize KeyGuideCard::sizeHint() const
{
    // 300 px wide by preference and 240 at least, always at the layout's height.
    return { 300, cardHeight() };
}

QSize KeyGuideCard::minimumSizeHint() const
{
    return { 240, cardHeight() };
}

KeyGuideCard::Shares KeyGuideCard::drawnShares() const
{
    // The values as drawn now, mid-animation included.
    return { m_modal->value(), m_copied->value(), m_on[0]->value() };
}

KeyGuideCard::Shares KeyGuideCard::targetShares() const
{
    // Where the animations are heading, read straight from the guide's state.
    const KeyGuide::State& s = m_guide.state();
    return { s.modal ? 1.0 : 0.0, s.copied ? 1.0 : 0.0, s.apiOn ? 1.0 : 0.0 };
}

KeyGuideCard::Parts KeyGuideCard::parts(const Shares& shares) const
{
    Parts p;
    // The layout follows the current width; the height does not depend on it.
    const qreal width = this->width();
    const qreal x0 = padX;
    const qreal x1 = width - padX;
    const qreal inner = x1 - x0;
    const qreal h9 = lineHeight(sectionFont());
    const qreal h10 = lineHeight(Theme::font(10));

    // Stacked from the top: the breadcrumb, a 7 px gap, the API row, the access header 8 px below
    // it with 4 px after, then the two address rows.
    qreal y = padY;
    p.breadcrumb = QRectF(x0, y, inner, h10);
    y += h10 + 7;
    p.rows[0] = QRectF(x0, y, inner, rowHeight);
    y += rowHeight;
    p.accessHeader = QRectF(x0, y + 8, inner, h9);
    y += 8 + h9 + 4;
    p.rows[1] = QRectF(x0, y, inner, rowHeight);
    y += rowHeight;
    p.rows[2] = QRectF(x0, y, inner, rowHeight);
    y += rowHeight;

    const QFont labelFont = createFont();
    const qreal headerBlock = 8 + h9 + 4;
    const qreal createHeight = lineHeight(labelFont) + 6;
    // The keys header and the create button share one line as tall as the taller of the two, each
    // centred in it.
    const qreal lineH = std::max(headerBlock, createHeight);
    p.keysHeader = QRectF(x0, y + (lineH - headerBlock) / 2 + 8, inner, h9);
    // The label and its gap, one em cell for the plus, and 7 px of padding on each side, matching
    // the inset in paintCreate().
    const qreal createWidth = textWidth(labelFont, createTitle + createGap) + std::ceil(fullWidth(labelFont)) + 14;
    p.create = QRectF(x1 - createWidth, y + (lineH - createHeight) / 2, createWidth, createHeight);
    // The card ends padY below that line; nothing later changes the height.
    const qreal height = y + lineH + padY;
    p.height = height;

    // Each row's items from its right end: the power switch, the pill (first row), the check.
    const QFont pillFont = Theme::font(9);
    const QSizeF checkSize = Symbols::size(QStringLiteral("checkmark"), 9);
    for (int i = 0; i < 3; ++i) {
        const QRectF row = p.rows[i];
        const qreal cy = row.center().y();
        // A 15 px switch flush with the right edge, centred on the row's height.
        p.power[i] = QRectF(x1 - 15, cy - 7.5, 15, 15);
        qreal right = p.power[i].left() - 8;
        if (i == 0) {
            // The pill's width follows apiOn from the width of Off to that of Enabled, plus 6 px
            // on each side, so it grows as the switch turns on.
            const qreal pillWidth = mixed(textWidth(pillFont, QStringLiteral("Off")),
                                        textWidth(pillFont, QStringLiteral("Enabled")), shares.apiOn)
                + 12;
            const qreal pillHeight = lineHeight(pillFont) + 2;
            p.pill = QRectF(right - pillWidth, cy - pillHeight / 2, pillWidth, pillHeight);
            right = p.pill.left() - 8;
        }
        // The check sits 8 px left of the pill on the first row and 8 px left of the switch on the
        // others.
        p.check[i]
            = QRectF(right - checkSize.width(), cy - checkSize.height() / 2, checkSize.width(), checkSize.height());
    }

    // The dialog: as wide as the card less its outer padding, standing on the card's bottom edge.
    const QFont titleFont = Theme::font(11, QFont::Bold);
    const QFont copyFont = Theme::font(10, QFont::Bold);
    const qreal keyHeight = lineHeight(mono(10)) + 10;
    const qreal copyHeight = lineHeight(copyFont) + 8;
    const qreal fieldRow = std::max(keyHeight, copyHeight);
    // The title line and the field row, with 10 px above, 6 between and 10 below.
    const qreal boxHeight = 10 + lineHeight(titleFont) + 6 + fieldRow + 10;
    // At modal 1 the dialog's bottom sits 10 px above the card's; at 0 it is 120 px lower, at 0.5
    // it is 60 px lower, and the card's clip cuts it off.
    const qreal offset = dialogDrop * (1 - shares.modal);
    p.dialog = QRectF(10, height - 10 - boxHeight + offset, width - 20, boxHeight);
    p.title = QRectF(p.dialog.left() + 10, p.dialog.top() + 10, p.dialog.width() - 20, lineHeight(titleFont));
    const qreal rowTop = p.title.bottom() + 6;
    // The Copy button's width moves from that of Copy to that of Copied with the copied share,
    // plus 7 px per side; the key field takes the rest of the row, less an 8 px gap.
    const qreal copyWidth = mixed(textWidth(copyFont, QStringLiteral("Copy")),
                                textWidth(copyFont, QStringLiteral("Copied")), shares.copied)
        + 14;
    p.copy = QRectF(p.dialog.right() - 10 - copyWidth, rowTop + (fieldRow - copyHeight) / 2, copyWidth, copyHeight);
    const qreal keyLeft = p.dialog.left() + 10;
    p.key = QRectF(keyLeft, rowTop + (fieldRow - keyHeight) / 2, p.copy.left() - 8 - keyLeft, keyHeight);
    return p;
}

GuideSpotMap KeyGuideCard::spots() const
{
    // Target shares, so the guide aims at the dialog's resting buttons and the final Copied width
    // rather than at a frame mid-slide. The key row's spot, field, is not part of the card.
    const Parts p = parts(targetShares());
    return {
        { GuideSpot::api, p.power[0] },
        { GuideSpot::v4, p.power[1] },
        { GuideSpot::v6, p.power[2] },
        { GuideSpot::create, p.create },
        { GuideSpot::copy, p.copy },
        { GuideSpot::key, p.key },
    };
}

void KeyGuideCard::reportSpotsTo(QWidget* container, GuideSpots& spots)
{
    // Replaces any earlier marker, so one marker reports for the card; the lambda calls spots()
    // again on each report.
    delete m_marker;
    m_marker = new GuideSpotMarker(this, container, spots, [this] { return this->spots(); });
}

void KeyGuideCard::guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve)
{
    const KeyGuide::State& s = m_guide.state();
    // Only the fields that changed are moved, each along the change's curve; the other values keep
    // any animation in progress.
    if (s.apiOn != before.apiOn) {
        moveValue(m_on[0], s.apiOn, curve);
    }
    if (s.v4On != before.v4On) {
        moveValue(m_on[1], s.v4On, curve);
    }
    if (s.v6On != before.v6On) {
        moveValue(m_on[2], s.v6On, curve);
    }
    if (s.modal != before.modal) {
        moveValue(m_modal, s.modal, curve);
    }
    if (s.copied != before.copied) {
        moveValue(m_copied, s.copied, curve);
    }
    if (m_marker) {
        // The target shares have just changed, and the dialog's and the Copy button's spots move
        // with modal and copied, so the spots are measured again.
        m_marker->report();
    }
    update();
}

void KeyGuideCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath shape = Theme::continuousRect(bounds, radius);
    // Everything below is clipped to the card's rounded shape, so the sliding dialog is cut off at
    // the card's bottom edge.
    painter.setClipPath(shape);
    painter.fillPath(shape, fill());

    const Shares shares = drawnShares();
    // Laid out from the drawn values, so moving parts are painted where they are now.
    const Parts p = parts(shares);

    // Breadcrumb: a dot and the page's place at the provider.
    const QRectF crumb = p.breadcrumb;
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.25));
    painter.drawEllipse(QRectF(crumb.left(), crumb.center().y() - 3, 6, 6));
    painter.setFont(Theme::font(10));
    painter.setPen(white(0.42));
    // The account host, then the page's place within the account.
    const QString trail = m_host + QStringLiteral(" \u203A Account \u203A API");
    const QRectF trailRect = crumb.adjusted(11, 0, 0, 0);
    // Elided so the trail fits a narrow card.
    painter.drawText(trailRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(trail, Qt::ElideRight, trailRect.width()));

    for (int i = 0; i < 3; ++i) {
        paintRow(painter, p, i, m_on[i]->value());
    }
    paintSection(painter, p.accessHeader, QStringLiteral("Access control"));
    paintSection(painter, p.keysHeader, QStringLiteral("API keys"));
    paintCreate(painter, p.create);

    // Skipped once the dialog's top has dropped to or below the card's bottom, where the clip
    // would hide it anyway.
    if (p.dialog.top() < bounds.bottom()) {
        paintDialog(painter, p, shares.copied);
    }

    // The border is drawn unclipped on a half-pixel inset, so its 1 px line falls on whole pixels.
    painter.setClipping(false);
    painter.setPen(QPen(white(0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuousRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
}

void KeyGuideCard::paintRow(QPainter& painter, const Parts& p, int index, qreal on) const
{
    static const QString titles[3]
        = { QStringLiteral("My Org"), QStringLiteral("Any IPv4"), QStringLiteral("Any IPv6") };
    static const QString details[3] = { QString(), QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0") };
    const QRectF row = p.rows[index];
    // The text brightens from 0.42 to 0.95 opacity as the row's switch turns on.
    const QColor ink = white(mixed(0.42, 0.95, on));

    painter.save();
    // The hairline along the row's top edge.
    painter.fillRect(QRectF(row.left(), row.top(), row.width(), 1), white(0.08));

    const QFont titleFont = Theme::font(11, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(ink);
    // Titles get a fixed 64 px column; the detail starts 8 px after it.
    const QRectF titleRect(row.left(), row.top(), 64, row.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(titles[index], Qt::ElideRight, titleRect.width()));

    if (!details[index].isEmpty()) {
        const QFont detailFont = mono(10);
        painter.setFont(detailFont);
        painter.setPen(withAlpha(ink, 0.8));
        const qreal left = titleRect.right() + 8;
        // The detail runs up to 4 px before the check; its width is floored at 0 when the card is
        // too narrow.
        const QRectF detailRect(left, row.top(), std::max(0.0, p.check[index].left() - 4 - left), row.height());
        painter.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(detailFont).elidedText(details[index], Qt::ElideRight, detailRect.width()));
    }

    // The check grows from 0.4 to full size about its own centre and fades in with on; at on 0 it
    // is not drawn.
    if (on > 0) {
        const QRectF check = p.check[index];
        painter.save();
        painter.translate(check.center());
        const qreal scale = mixed(0.4, 1, on);
        painter.scale(scale, scale);
        painter.translate(-check.center());
        Symbols::paint(painter, QStringLiteral("checkmark"), check, 9, withAlpha(ink, std::clamp(on, 0.0, 1.0)),
            Symbols::Weight::Heavy);
        painter.restore();
    }

    if (index == 0) {
        const QRectF pill = p.pill;
        // The pill's outline strengthens from 0.08 to 0.5 while Off fades out and Enabled fades
        // in; a label whose alpha would be 0 is skipped.
        painter.setPen(QPen(white(mixed(0.08, 0.5, on)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2 - 0.5, pill.height() / 2 - 0.5);
        painter.setFont(Theme::font(9));
        const qreal t = std::clamp(on, 0.0, 1.0);
        if (t < 1) {
            painter.setPen(withAlpha(ink, 1 - t));
            painter.drawText(pill, Qt::AlignCenter, QStringLiteral("Off"));
        }
        if (t > 0) {
            painter.setPen(withAlpha(ink, t));
            painter.drawText(pill, Qt::AlignCenter, QStringLiteral("Enabled"));
        }
    }

    // The switch is drawn last, over the row.
    PowerIcon::paint(painter, p.power[index], on);
    painter.restore();
}

void KeyGuideCard::paintSection(QPainter& painter, const QRectF& rect, const QString& title) const
{
    painter.save();
    painter.setFont(sectionFont());
    painter.setPen(white(0.42));
    // Headers are shown in upper case.
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, title.toUpper());
    painter.restore();
}

void KeyGuideCard::paintCreate(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setPen(QPen(white(0.28), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuousRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
    const QFont font = createFont();
    painter.setFont(font);
    // The card is dark in both appearances, so the label takes the card's own bright text
    // colour: the page's primary text, near-black in the light appearance, would vanish here.
    painter.setPen(createInk());
    // A 7 px inset on each side; the plus is centred in the last em of that space, which the width
    // from parts() reserves.
    const QRectF inside = rect.adjusted(7, 0, -7, 0);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, createTitle);
    const qreal cell = fullWidth(font);
    painter.drawText(QRectF(inside.right() - cell, inside.top(), cell, inside.height()), Qt::AlignCenter, createPlus);
    painter.restore();
}

void KeyGuideCard::paintDialog(QPainter& painter, const Parts& p, qreal copied) const
{
    painter.save();
    const QRectF box = p.dialog;
    // The shadow lies 8 px below the dialog and is painted first, so the box covers its middle.
    paintShadow(painter, box, 12, QColor::fromRgbF(0, 0, 0, 0.5f), 14, QPointF(0, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dialogFill());
    painter.drawPath(Theme::continuousRect(box, 12));
    painter.setPen(QPen(white(0.14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuousRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));

    painter.setPen(white(1));
    painter.setFont(Theme::font(11, QFont::Bold));
    painter.drawText(p.title, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Your new API key"));

    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.07));
    painter.drawPath(Theme::continuousRect(p.key, 7));
    const QFont keyFont = mono(10);
    painter.setFont(keyFont);
    painter.setPen(white(1));
    const QRectF keyText = p.key.adjusted(7, 0, -7, 0);
    // The display-only demo key, elided when the field is too narrow.
    painter.drawText(keyText, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(keyFont).elidedText(KeyGuide::demoKey(), Qt::ElideRight, keyText.width()));

    // As copied goes from 0 to 1, the button fills white and loses its outline, its text turns
    // from white to black, and Copy crossfades to Copied.
    const qreal t = std::clamp(copied, 0.0, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.95 * t));
    painter.drawPath(Theme::continuousRect(p.copy, 7));
    painter.setPen(QPen(white(0.3 * (1 - t)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuousRect(p.copy.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
    painter.setFont(Theme::font(10, QFont::Bold));
    const QColor text = Motion::mix(Qt::white, Qt::black, t);
    if (t < 1) {
        painter.setPen(withAlpha(text, 1 - t));
        painter.drawText(p.copy, Qt::AlignCenter, QStringLiteral("Copy"));
    }
    if (t > 0) {
        painter.setPen(withAlpha(text, t));
        painter.drawText(p.copy, Qt::AlignCenter, QStringLiteral("Copied"));
    }
    painter.restore();
}
