/*
 * Draws a fixed 288 by 120 canvas, centred across the widget, with captions under it, from
 * animated values that its five steps start: one per person, one per wire, one each for the wires'
 * red, the block and the user's side, and a breathing glow. showEvent() plays the steps on the
 * first show only and restarts the glow on every show; hideEvent() stops it. updateFlow() holds
 * frames from the shared time source while the user's side is on, the widget is visible and motion
 * is not still, repainting on each frame so the dashes march. paintEvent() reads only the current
 * values, so it draws the same picture whether the steps ran or play() set every value to 1 at
 * once.
 */
#include "interview/views/SharedVersusYours.h"

#include "interview/views/Breathing.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/TrimmedPath.h"
#include "platform/Brand.h"
#include "ui/AnimatedValue.h"
#include "ui/BoltShape.h"
#include "ui/Motion.h"
#include "ui/Theme.h"
#include "ui/TimeSource.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Each person and each wire starts 50 ms after the one before; the tenth starts 450 ms after the
// first.
constexpr int stagger = 50;
constexpr int wireDuration = 600;
constexpr int wireRedDuration = 600;
constexpr int blockDuration = 400;
constexpr int glowHalfPeriod = 1200;
constexpr qreal captionSpacing = 6;
// The space between a caption's bold word and its lighter word.
constexpr qreal captionGap = 6;
// The right caption starts this far left of the canvas's right edge, at x 168.
constexpr qreal ownCaptionWidth = 120;
constexpr qreal serverSide = 24;
constexpr qreal serverRadius = 6;
// Drawn at this scale rather than none, as the design has it, so a shape never degenerates.
constexpr qreal hiddenScale = 0.01;

QRectF centred(QPointF centre, qreal width, qreal height)
{
    return { centre.x() - width / 2, centre.y() - height / 2, width, height };
}

// Maps a share of 0 to 1 onto a scale of 0.01 to 1; a share of 0.5 gives 0.505.
qreal scaleOf(qreal share)
{
    return hiddenScale + (1 - hiddenScale) * share;
}

QFont captionFont(QFont::Weight weight = QFont::Normal)
{
    return Theme::font(10, weight);
}

// A 24-pixel server with rounded corners, stroked inside its edge.
void strokeServer(QPainter& p, QPointF centre, qreal scale, const QPen& pen)
{
    // The rect shrinks by half the scaled pen width so the stroke's outer edge lies on the side:
    // at scale 1 with a 1.5 pen, the 24 square becomes 22.5 with radius 5.25.
    const qreal side = serverSide * scale;
    const qreal inset = pen.widthF() * scale / 2;
    QPen scaled = pen;
    scaled.setWidthF(pen.widthF() * scale);
    p.setPen(scaled);
    p.setBrush(Qt::NoBrush);
    p.drawPath(Theme::continuousRect(
        centred(centre, side, side).adjusted(inset, inset, -inset, -inset), serverRadius * scale - inset));
}

} // namespace

// All ten stand left of the shared server at x 98.
const std::array<QPointF, 10> SharedVersusYours::dots { QPointF(16, 22), QPointF(10, 42), QPointF(8, 62),
    QPointF(12, 82), QPointF(22, 100), QPointF(34, 14), QPointF(38, 108), QPointF(28, 32), QPointF(26, 56),
    QPointF(30, 80) };

const QString SharedVersusYours::accessibleText
    = QStringLiteral("A shared VPN server gets blocked for everyone on it; your own server is only yours.");

// Every value starts at 0, so nothing shows before its step.
SharedVersusYours::SharedVersusYours(QWidget* parent)
    : QWidget(parent)
    , m_red(new AnimatedValue(0, this))
    , m_blocked(new AnimatedValue(0, this))
    , m_mine(new AnimatedValue(0, this))
    , m_glow(new Breathing(glowHalfPeriod, this))
{
    for (std::size_t i = 0; i < dots.size(); ++i) {
        m_people[i] = new AnimatedValue(0, this);
        m_wires[i] = new AnimatedValue(0, this);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // One element for assistive technology: the picture and its captions say one thing.
    setAccessibleName(accessibleText);
}

SharedVersusYours::~SharedVersusYours()
{
    // With mine off, updateFlow() gives back any frames the dashes hold.
    m_state.mine = false;
    updateFlow();
}

QColor SharedVersusYours::red()
{
    return QColor::fromRgbF(1.0F, 0.35F, 0.37F);
}

QPainterPath SharedVersusYours::wire(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath SharedVersusYours::cross(const QRectF& box)
{
    QPainterPath path(box.topLeft());
    path.lineTo(box.bottomRight());
    path.moveTo(box.topRight());
    path.lineTo(box.bottomLeft());
    return path;
}

qreal SharedVersusYours::dashPhase(qint64 ms)
{
    // The fraction of the current second, keeping the time's sign.
    const qreal fraction = static_cast<qreal>(ms % 1000) / 1000.0;
    // At 1250 ms the fraction is 0.25 and the phase -4; it falls towards -16 and returns to 0 at
    // each whole second.
    return -16.0 * fraction;
}

qreal SharedVersusYours::personScale(int i) const
{
    // at() checks the index, so i must be 0 to 9.
    return scaleOf(m_people.at(static_cast<std::size_t>(i))->value());
}

qreal SharedVersusYours::wireDrawn(int i) const
{
    return m_wires.at(static_cast<std::size_t>(i))->value();
}

qreal SharedVersusYours::wiresRed() const
{
    return m_red->value();
}

qreal SharedVersusYours::blockedShare() const
{
    return m_blocked->value();
}

qreal SharedVersusYours::mineShare() const
{
    return m_mine->value();
}

qreal SharedVersusYours::glowLevel() const
{
    return m_glow->level();
}

bool SharedVersusYours::flowRunning() const
{
    return !m_flowSource.isNull();
}

bool SharedVersusYours::still() const
{
    return Motion::reduced() || InterviewStyle::isStill(this);
}

int SharedVersusYours::captionHeight() const
{
    // Measured with the bold font and rounded up; both caption fonts use it.
    return static_cast<int>(std::ceil(QFontMetricsF(captionFont(QFont::Bold)).height()));
}

QSize SharedVersusYours::sizeHint() const
{
    // The canvas is 120 high, plus 6 of spacing, plus one caption line.
    return { static_cast<int>(canvas.width()), static_cast<int>(canvas.height() + captionSpacing) + captionHeight() };
}

void SharedVersusYours::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The steps play once; later shows only restart the glow and the flow.
    if (!m_played) {
        m_played = true;
        play();
    }
    // The glow comes back on a later show only once its step has set the flag.
    if (m_state.glow) {
        m_glow->start();
    }
    updateFlow();
}

void SharedVersusYours::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_glow->stop();
    updateFlow();
}

void SharedVersusYours::play()
{
    // Glow stays off here, so showEvent() never starts it.
    if (still()) {
        // The finished picture, standing still: no glow, no moving dashes.
        m_state = State { true, true, true, true, false };
        for (std::size_t i = 0; i < dots.size(); ++i) {
            m_people[i]->set(1);
            m_wires[i]->set(1);
        }
        m_red->set(1);
        m_blocked->set(1);
        m_mine->set(1);
        update();
        return;
    }
    TimeSource& time = TimeSource::shared();
    // All five times count from this first show, not from one another.
    time.after(peopleAt, this, [this] { showPeople(); });
    time.after(wiresAt, this, [this] { showWires(); });
    time.after(mineAt, this, [this] { showMine(); });
    time.after(blockedAt, this, [this] { showBlocked(); });
    time.after(glowAt, this, [this] { startGlow(); });
}

void SharedVersusYours::showPeople()
{
    m_state.people = true;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Person i starts i × 50 ms late on the interview's curve.
        m_people[i]->animateTo(1, Motion::delayed(InterviewStyle::curve(), static_cast<int>(i) * stagger));
    }
}

void SharedVersusYours::showWires()
{
    m_state.wires = true;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        m_wires[i]->animateTo(1, Motion::delayed(Motion::easeOut(wireDuration), static_cast<int>(i) * stagger));
    }
}

void SharedVersusYours::showMine()
{
    m_state.mine = true;
    m_mine->animateTo(1, InterviewStyle::curve());
    // Called after the flag is set, so the dashes start moving now.
    updateFlow();
}

void SharedVersusYours::showBlocked()
{
    m_state.blocked = true;
    // Red and block start together; the wires turn over 600 ms while the cross draws in 400.
    m_red->animateTo(1, Motion::easeOut(wireRedDuration));
    m_blocked->animateTo(1, Motion::easeOut(blockDuration));
}

void SharedVersusYours::startGlow()
{
    m_state.glow = true;
    // If hidden now, showEvent() starts it later because the flag is set.
    if (isVisible()) {
        m_glow->start();
    }
}

void SharedVersusYours::updateFlow()
{
    // A call that changes nothing returns early, so frames are never held twice.
    const bool run = m_state.mine && isVisible() && !still();
    if (run == flowRunning()) {
        return;
    }
    if (run) {
        m_flowSource = &TimeSource::shared();
        // A repaint on each frame moves the dashes by the new time.
        connect(m_flowSource, &TimeSource::frame, this, qOverload<>(&QWidget::update));
        m_flowSource->holdFrames();
    } else {
        // Drops every frame connection from this source to this widget.
        disconnect(m_flowSource, &TimeSource::frame, this, nullptr);
        m_flowSource->releaseFrames();
        m_flowSource.clear();
    }
}

void SharedVersusYours::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // canvas.width() is a qreal, so the canvas is centred without integer rounding.
    p.translate((width() - canvas.width()) / 2, 0);

    const QColor primary = Theme::primary(this);
    const QColor teal = InterviewStyle::teal(this);
    const QColor blockedRed = red();

    // The people and their wires to the shared server.
    const QColor wireColour = Motion::mix(Theme::faded(primary, 0.35), Theme::faded(blockedRed, 0.18), wiresRed());
    // The wire colour goes from faded primary towards faded red as wiresRed() rises.
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const int index = static_cast<int>(i);
        const qreal drawn = wireDrawn(index);
        // Wires not yet begun are skipped; the rest are drawn to the share their value has
        // reached.
        if (drawn > 0) {
            QPen pen(wireColour, 1);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(trimmedPath(wire(dots[i], sharedServer), drawn));
        }
        // A hidden person still draws, 0.064 across.
        const qreal diameter = 6.4 * personScale(index);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::faded(primary, 0.7));
        p.drawEllipse(centred(dots[i], diameter, diameter));
    }

    // The shared server, turning red, and the cross that blocks it.
    const qreal blocked = blockedShare();
    // The outline stays full size and turns from faded primary to red with the block's share.
    QPen serverPen(Motion::mix(Theme::faded(primary, 0.8), blockedRed, blocked), 1.5);
    serverPen.setCapStyle(Qt::FlatCap);
    strokeServer(p, sharedServer, 1, serverPen);
    if (blocked > 0) {
        QPen crossPen(blockedRed, 2);
        crossPen.setCapStyle(Qt::RoundCap);
        p.setPen(crossPen);
        // The cross sits in a 12 pixel box on the server and draws by the same share.
        p.drawPath(trimmedPath(cross(centred(sharedServer, 12, 12)), blocked));
    }

    // The divider between the two sides.
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(primary, 0.08));
    p.drawRect(centred(QPointF(144, 60), 1, 96));

    // The user, the traffic flowing to their own server, the server with its halo and the bolt.
    const qreal mine = mineShare();
    // The user's dot grows to 9 across with the user's side.
    const qreal userDiameter = 9 * scaleOf(mine);
    p.setBrush(teal);
    p.drawEllipse(centred(user, userDiameter, userDiameter));

    if (mine > 0) {
        constexpr qreal flowWidth = 1.6;
        // The flow line fades in with the user's side.
        QPen flow(Theme::faded(teal, mine), flowWidth);
        flow.setCapStyle(Qt::FlatCap);
        // Qt measures dashes in line widths.
        flow.setDashPattern({ 3 / flowWidth, 5 / flowWidth });
        // With the flow stopped, as when still or hidden, time 0 gives phase 0 and the dashes
        // stand.
        const qint64 now = flowRunning() ? m_flowSource->now() : 0;
        // The offset is in line widths too, so the phase is divided by the width.
        flow.setDashOffset(dashPhase(now) / flowWidth);
        p.setPen(flow);
        p.setBrush(Qt::NoBrush);
        p.drawPath(wire(flowFrom, flowTo));
    }

    const qreal ownScale = scaleOf(mine);
    const qreal glow = glowLevel();
    if (glow > 0) {
        // The halo: the outline's blur, built from wider and fainter strokes.
        constexpr int rings = 5;
        for (int ring = rings; ring >= 1; --ring) {
            // Ring 5 is widest, 11.5 wide, and faintest: at full glow 0.9 × 0.22 × 0.2 ≈ 0.04,
            // against 0.198 for ring 1 at 3.5 wide. Widest goes first so the narrower, brighter
            // rings lie on top.
            const qreal alpha = 0.9 * glow * 0.22 * (1 - static_cast<qreal>(ring - 1) / rings);
            QPen halo(Theme::faded(teal, alpha), 1.5 + 2.0 * ring);
            halo.setJoinStyle(Qt::RoundJoin);
            p.setPen(halo);
            p.setBrush(Qt::NoBrush);
            const qreal side = serverSide * ownScale;
            p.drawPath(Theme::continuousRect(
                centred(ownServer, side, side).adjusted(0.75, 0.75, -0.75, -0.75), serverRadius * ownScale));
        }
    }
    QPen ownPen(teal, 1.5);
    ownPen.setCapStyle(Qt::FlatCap);
    // The outline always draws, at scale 0.01 before the user's side begins.
    strokeServer(p, ownServer, ownScale, ownPen);

    if (mine > 0) {
        QPen bolt(Theme::faded(teal, mine), 1.6);
        bolt.setCapStyle(Qt::RoundCap);
        bolt.setJoinStyle(Qt::RoundJoin);
        p.setPen(bolt);
        p.setBrush(Qt::NoBrush);
        // The bolt fills a 6 by 12 box on the server and fades in with the user's side.
        p.drawPath(BoltShape::path(centred(ownServer, 6, 12)));
    }

    // Captions start 6 pixels below the canvas.
    paintCaptions(p, canvas.height() + captionSpacing);
}

void SharedVersusYours::paintCaptions(QPainter& p, qreal top) const
{
    const qreal height = captionHeight();
    const QFont bold = captionFont(QFont::Bold);
    const QFont regular = captionFont();
    const QColor primary = Theme::primary(this);

    // Draws one word at x and returns where it ends, so the next word follows; the extra pixel
    // keeps rounding from clipping the last glyph.
    auto draw = [&](qreal x, const QFont& font, const QColor& colour, const QString& text) {
        p.setFont(font);
        p.setPen(colour);
        const qreal w = QFontMetricsF(font).horizontalAdvance(text);
        p.drawText(QRectF(x, top, w + 1, height), Qt::AlignLeft | Qt::AlignVCenter, text);
        return x + w;
    };

    qreal x = draw(0, bold, primary, QStringLiteral("Shared VPN"));
    // The word's opacity follows the block's share.
    draw(x + captionGap, regular, Theme::faded(red(), blockedShare()), QStringLiteral("blocked"));

    // The right caption starts at a fixed x, 120 from the right edge, whatever the left caption's
    // length.
    x = draw(canvas.width() - ownCaptionWidth, bold, primary, Brand::name);
    draw(x + captionGap, regular, Theme::faded(InterviewStyle::teal(this), mineShare()), QStringLiteral("only you"));
}
