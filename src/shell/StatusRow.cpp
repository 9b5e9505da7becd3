/*
 * Drives the panel's status row. content() maps each tunnel phase to a title, a detail, an icon
 * state, an optional help section and a detail line limit, and set() applies that to the labels,
 * the help button and the badge. The private Badge paints a round fill and a tinted glyph,
 * blending from the colours shown at the last change to the new state's over colourDuration. While
 * the icon is Connecting, the row schedules redraws on the shared TimeSource at each frame
 * boundary, so the badge shows the frame shownFrame() reports. Scheduling starts on show and on
 * set, and stops on hide, on destruction and at every set.
 */
#include "shell/StatusRow.h"

#include "tunnel/SilentServerNotice.h"
#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolButton.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TimeSource.h"
#include "ui/WidgetFade.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using State = TunnelIcon::State;

namespace {

// Help section keys handed to openHelp: content() pairs warpHelp with the two VPN-blocking phases,
// and stuckHelp with failures, reconnecting and the silent-server notice.
const QString warpHelp = QStringLiteral("warp-h");
const QString stuckHelp = QStringLiteral("stuck-h");

} // namespace

// The round badge: its colours move from the last state's to the new one's over 0.25 s.
class StatusRow::Badge : public QWidget
{
public:
    // The badge is a child of the row and keeps a pointer back to it to ask for the current
    // animation frame; m_share at 1.0 means the target colours are fully shown.
    explicit Badge(StatusRow* row)
        : QWidget(row)
        , m_row(row)
        , m_share(new AnimatedValue(1.0, this))
    {
        setFixedSize(badgeSide, badgeSide);
        setObjectName(QStringLiteral("statusRow.badge"));
    }

    void setState(State state, bool animated)
    {
        // Setting the same state again returns early, so a colour blend in progress is not
        // restarted.
        if (m_hasState && state == m_state) {
            return;
        }
        // Start colours are read before m_state changes, from what is drawn now, so a change
        // during a blend starts from the part-mixed colour instead of jumping.
        m_fromBadge = badgeNow();
        m_fromGlyph = glyphNow();
        const bool first = !m_hasState;
        m_state = state;
        m_hasState = true;
        // The first state and any unanimated change snap to the target colours; otherwise share
        // runs from 0 to 1 with ease-in-out over 250 ms.
        if (first || !animated) {
            m_share->set(1.0);
        } else {
            m_share->set(0.0);
            m_share->animateTo(1.0, Motion::easeInOut(colourDuration));
        }
        update();
    }

    [[nodiscard]] QColor badgeNow() const
    {
        // Before any state the badge draws Disconnected colours; after, it mixes from the saved
        // colour toward the state's by share, so a share of 0.5 gives the midpoint.
        return m_hasState ? Motion::mix(m_fromBadge, badgeColour(m_state, palette(), group()), share())
                          : badgeColour(State::Disconnected, palette(), group());
    }

    [[nodiscard]] QColor glyphNow() const
    {
        return m_hasState ? Motion::mix(m_fromGlyph, glyphColour(m_state, palette(), group()), share())
                          : glyphColour(State::Disconnected, palette(), group());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(badgeNow());
        p.drawEllipse(QRectF(rect()));
        // The 16-pixel glyph square is centred in the 26-pixel badge, leaving 5 pixels on each
        // side.
        QRectF glyph(0, 0, glyphSide, glyphSide);
        glyph.moveCenter(QRectF(rect()).center());
        const QImage shape = glyphImage();
        // With no image the badge shows just its filled circle.
        if (shape.isNull()) {
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(glyph, Symbols::tinted(shape, glyphNow()));
    }

private:
    // A disabled row reads the Disabled group, which the colour functions use to dim the fill and
    // glyph.
    [[nodiscard]] QPalette::ColorGroup group() const { return isEnabled() ? QPalette::Active : QPalette::Disabled; }
    // Clamped to 0..1 so the mix never leaves the span between the two colours.
    [[nodiscard]] qreal share() const { return std::clamp(m_share->value(), 0.0, 1.0); }

    // The template to draw now: the clock's frame while connecting, else the state's still
    // drawing (made once per state and pixel ratio).
    [[nodiscard]] QImage glyphImage()
    {
        const qreal dpr = devicePixelRatioF();
        // A frame is reported only while the row animates; the index is taken modulo the list size
        // so it always lands inside the frames.
        if (const std::optional<int> frame = m_row->shownFrame()) {
            const QList<QImage>& frames = TunnelIcon::connectingFrames(dpr);
            if (!frames.isEmpty()) {
                return frames.at(*frame % frames.size());
            }
        }
        // The still image is rebuilt only when the state or pixel ratio changes, as when the
        // window moves to a screen of another density.
        if (m_still.isNull() || m_stillState != m_state || m_stillRatio != dpr) {
            m_still = TunnelIcon::image(m_state, QSize(glyphSide, glyphSide), dpr).image;
            m_stillState = m_state;
            m_stillRatio = dpr;
        }
        return m_still;
    }

    StatusRow* m_row;
    AnimatedValue* m_share;
    State m_state = State::Disconnected;
    bool m_hasState = false;
    QColor m_fromBadge;
    QColor m_fromGlyph;
    QImage m_still;
    State m_stillState = State::Disconnected;
    qreal m_stillRatio = 0;
};

StatusRow::Content StatusRow::content(const Phase& phase, const std::optional<QString>& serverName)
{
    using Kind = Phase::Kind;
    // Every listed kind returns from the switch; the return after it covers any other value and
    // shows Off.
    switch (phase.kind()) {
    case Kind::Connected: {
        // Example: latency 42 via "hy2" gives the detail "Hysteria2 · 42 ms"; without a via the
        // detail is just "42 ms".
        const QString latency = QString::number(phase.latencyMs()) + QStringLiteral(" ms");
        const QString detail
            = phase.via() ? protocolName(*phase.via()) + QStringLiteral(" \u00B7 ") + latency : latency;
        return { QStringLiteral("Connected"), detail, State::Connected, std::nullopt };
    }
    case Kind::BlockedByVPN:
        // phase.text() names the other VPN and appears in both the title and the detail.
        return { QStringLiteral("Blocked by ") + phase.text(),
            QStringLiteral("Quit ") + phase.text() + QStringLiteral(" to connect"), State::Warning, warpHelp };
    case Kind::Failed:
        // Failures and the silent-server notice allow two detail lines for a longer message.
        return { QStringLiteral("Problem"), phase.text(), State::Warning, stuckHelp, 2 };
    case Kind::NeedsProfile:
        return { QStringLiteral("Not set up"), QStringLiteral("Set up a server to begin"), State::Disconnected,
            std::nullopt };
    case Kind::Off:
        return { QStringLiteral("Off"), QStringLiteral("Blocked sites are unreachable"), State::Disconnected,
            std::nullopt };
    case Kind::Starting:
        // With a server name such as "Paris" the detail reads "Reaching Paris…"; without one it
        // names no server.
        return { QStringLiteral("Connecting\u2026"),
            serverName ? QStringLiteral("Reaching ") + *serverName + QStringLiteral("\u2026")
                       : QStringLiteral("Reaching the server\u2026"),
            State::Connecting, std::nullopt };
    case Kind::Reconnecting:
        return { QStringLiteral("Reconnecting\u2026"), QStringLiteral("The server isn't answering"), State::Connecting,
            stuckHelp };
    case Kind::BlockedByWarp:
        return { QStringLiteral("Blocked by WARP"), QStringLiteral("Turn off Cloudflare WARP to connect"),
            State::Warning, warpHelp };
    case Kind::TurnedOff:
        return { SilentServerNotice::title, SilentServerNotice::inApp, State::Warning, stuckHelp, 2 };
    }
    return { QStringLiteral("Off"), QStringLiteral("Blocked sites are unreachable"), State::Disconnected,
        std::nullopt };
}

QString StatusRow::protocolName(const QString& via)
{
    if (via == QLatin1String("hy2")) {
        return QStringLiteral("Hysteria2");
    }
    if (via == QLatin1String("reality")) {
        return QStringLiteral("Reality");
    }
    return via;
}

QColor StatusRow::badgeColour(State state, const QPalette& palette, QPalette::ColorGroup group)
{
    // A disabled page halves the opacity of the accent and yellow fills; Disconnected and Warning
    // share a faint fill of the group's primary colour at 0.10 opacity.
    const qreal dim = group == QPalette::Disabled ? 0.5 : 1.0;
    switch (state) {
    case State::Connected:
        return Theme::faded(Theme::accent(palette), dim);
    case State::Connecting:
        return Theme::faded(Theme::named(Theme::Named::Yellow, palette), dim);
    case State::Disconnected:
    case State::Warning:
        break;
    }
    return Theme::faded(Theme::primary(palette, group), 0.10);
}

QColor StatusRow::glyphColour(State state, const QPalette& palette, QPalette::ColorGroup group)
{
    const qreal dim = group == QPalette::Disabled ? 0.5 : 1.0;
    switch (state) {
    case State::Connected:
        return Theme::faded(Qt::white, dim);
    case State::Connecting:
        // A black glyph on the yellow fill: alpha 0.85 × 255 rounds to 217, or 108 when disabled.
        return QColor(0, 0, 0, qRound(0.85 * 255 * dim));
    case State::Disconnected:
    case State::Warning:
        break;
    }
    // Disconnected and Warning glyphs use the group's primary colour as it is.
    return Theme::primary(palette, group);
}

StatusRow::StatusRow(std::function<void(QString section)> openHelp, QWidget* parent)
    : QWidget(parent)
    , m_openHelp(std::move(openHelp))
    , m_badge(new Badge(this))
    , m_texts(new QWidget(this))
    , m_title(new PlainLabel(QString(), m_texts))
    , m_detail(new PlainLabel(QString(), m_texts))
    , m_help(new SymbolButton(
          QStringLiteral("questionmark.circle"), 15, Symbols::Weight::Regular, Ink::secondary(), badgeSide, {}, this))
    , m_textFade(new WidgetFade(m_texts))
{
    setObjectName(QStringLiteral("statusRow"));
    m_title->setObjectName(QStringLiteral("statusRow.title"));
    m_title->setTextStyle(13);
    m_title->setMaxLines(1);
    m_detail->setObjectName(QStringLiteral("statusRow.detail"));
    m_detail->setTextStyle(11);
    m_detail->setInk(Ink::secondary());
    m_detail->setMaxLines(1);
    m_help->setObjectName(QStringLiteral("statusRow.help"));
    m_help->setToolTip(QStringLiteral("Get help with this"));
    m_help->setAccessibleName(QStringLiteral("Help"));
    m_help->setVisible(false);
    // The click opens the section of whatever content is shown at that moment, so it follows later
    // set() calls; without a section or a callback it does nothing.
    connect(m_help, &QAbstractButton::clicked, this, [this] {
        if (m_content.helpSection && m_openHelp) {
            m_openHelp(*m_content.helpSection);
        }
    });

    // Stretches above and below keep the title and detail centred vertically within the 32-pixel
    // minimum height.
    auto* texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    m_texts->setMinimumHeight(32);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 14, 4);
    row->setSpacing(10);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(m_texts, 1);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
}

StatusRow::~StatusRow()
{
    // Any pending frame step is cancelled so the time source holds no step for this row after it
    // goes.
    stopFrames();
}

void StatusRow::set(const Phase& phase, const std::optional<QString>& serverName)
{
    const Content next = content(phase, serverName);
    // Unchanged content returns early, so repeated updates neither restart the title fade nor
    // reset the frame schedule.
    if (m_hasContent && next == m_content) {
        return;
    }
    // The title fades in only when an earlier title differed; on the first set() text shows at
    // once and m_hasContent, still false, makes the badge snap its colours.
    const bool titleChanged = m_hasContent && next.title != m_content.title;
    m_content = next;
    m_title->setText(next.title);
    m_detail->setText(next.detail);
    m_detail->setMaxLines(next.detailLines);
    m_help->setVisible(next.helpSection.has_value());
    m_badge->setState(next.icon, m_hasContent);
    m_hasContent = true;
    if (titleChanged) {
        m_textFade->run(0.0, 1.0, Motion::easeInOut(titleDuration));
    }
    // The frame schedule is restarted for the new content: stopped, then resumed only if the new
    // icon animates and the row is visible.
    stopFrames();
    scheduleFrame();
    m_badge->update();
}

QRect StatusRow::badgeGeometry() const
{
    return m_badge->geometry();
}

bool StatusRow::animates() const
{
    // Animation needs the Connecting state, connecting frames at this pixel ratio, and motion not
    // reduced; otherwise the badge draws the still icon.
    return m_content.icon == State::Connecting && !TunnelIcon::connectingFrames(devicePixelRatioF()).isEmpty()
        && !Motion::reduced();
}

std::optional<int> StatusRow::shownFrame() const
{
    if (!animates()) {
        return std::nullopt;
    }
    const auto count = TunnelIcon::connectingFrames(devicePixelRatioF()).size();
    // The frame is derived from the shared clock's current time, not from a counter kept by the
    // row.
    return TunnelIcon::frameAt(TimeSource::shared().now(), static_cast<int>(count));
}

QColor StatusRow::shownBadgeColour() const
{
    return m_badge->badgeNow();
}

QColor StatusRow::shownGlyphColour() const
{
    return m_badge->glyphNow();
}

void StatusRow::scheduleFrame()
{
    // Only one step is pending at a time, and a row that does not animate or is hidden schedules
    // nothing.
    if (m_frameStep != 0 || !animates() || !isVisible()) {
        return;
    }
    // The next redraw falls on the next frame boundary of the clock, so every frame is shown once.
    const qint64 now = TimeSource::shared().now();
    const qint64 interval = TunnelIcon::frameIntervalMs;
    // delay is the time to the next multiple of interval, and the double modulo keeps the
    // remainder non-negative even for a negative now. Example with interval 100: now 1234 gives
    // 100 − 34 = 66; now 1300 gives a full 100.
    const qint64 delay = interval - ((now % interval) + interval) % interval;
    m_frameStep = TimeSource::shared().after(delay, this, [this] {
        // The step id is cleared first so the scheduleFrame() call below is free to schedule the
        // next step.
        m_frameStep = 0;
        m_badge->update();
        scheduleFrame();
    });
}

void StatusRow::stopFrames()
{
    if (m_frameStep != 0) {
        TimeSource::shared().cancel(m_frameStep);
        m_frameStep = 0;
    }
}

void StatusRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The badge's colours come from the palette, so a palette change repaints it.
    if (event->type() == QEvent::PaletteChange) {
        m_badge->update();
    }
}

void StatusRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing resumes the frame steps that hideEvent() stopped, so a hidden row keeps no timer
    // running.
    scheduleFrame();
}

void StatusRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopFrames();
}
