/*
 * Builds one answer row as a button: an icon, the title with an optional tag and detail line, and
 * the selection mark, laid out in a row. A painted fill lies beneath them, and an overlay widget
 * paints the edge and the click ripple above them. Three animated values drive its looks:
 * appearance for the one-time rise when first shown, selection for the fill and edge colours, and
 * ripple for the spread after a click. A click records the release point, starts the ripple and
 * calls the action given at construction. The row never changes its own selection; setSelected
 * sets it from outside.
 */
#include "interview/views/OptionRow.h"

#include "interview/views/DrawnIcon.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/Mark.h"
#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal cornerRadius = 12;
constexpr qreal rise = 10;
constexpr qreal rippleDiameter = 20;
constexpr qreal rippleGrowth = 14;
constexpr int rippleDuration = 600;
constexpr int selectionDuration = 250;

// The row's entrance: the row with everything in it, faded to its share and lowered by what is
// left of the rise.
class RiseEffect : public QGraphicsEffect
{
public:
    RiseEffect(AnimatedValue* share, QObject* parent)
        : QGraphicsEffect(parent)
        , m_share(share)
    {
    }

    // The bounds grow downward by the rise, so the lowered pixmap is not clipped during the
    // entrance.
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, rise); }

protected:
    void draw(QPainter* painter) override
    {
        const qreal share = m_share->value();
        // Appearance starts at 0, so a row still waiting out its delay draws nothing at all.
        if (share <= 0) {
            return;
        }
        QPoint offset;
        // The offset tells where the source pixmap would be drawn without the effect; the rise is
        // added on top of it.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * share);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // At share 0.5 the row is drawn 10 × 0.5 = 5 px low at half opacity. At share 1 it sits in
        // place, fully opaque.
        painter->drawPixmap(QPointF(offset) + QPointF(0, rise * (1 - share)), pixmap);
        painter->restore();
    }

private:
    AnimatedValue* m_share;
};

// The small outlined badge beside a title ("Built for this").
class TagChip : public QWidget
{
public:
    explicit TagChip(const QString& text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text)
    {
        setFont(Theme::font(9.5, QFont::Bold));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // The width is the text plus 12 px of side padding, and the height is the line height plus
        // 1. Both are rounded up so the text is not cut off.
        return { static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text) + 12)),
            static_cast<int>(std::ceil(metrics.height() + 1)) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor teal = InterviewStyle::teal(this);
        // Inset by half a pixel so that the 1 px stroke lies wholly inside the widget.
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::faded(teal, 0.45), 1));
        p.setBrush(Qt::NoBrush);
        // A radius of half the height gives fully round ends.
        p.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
        p.setPen(teal);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// For assistive technology a row is a radio button (one answer) or a check box (several), checked
// while selected; pressing it clicks the row.
class OptionRowAccessible : public QAccessibleWidget
{
public:
    explicit OptionRowAccessible(OptionRow* row)
        : QAccessibleWidget(row, row->isMulti() ? QAccessible::CheckBox : QAccessible::RadioButton)
        , m_row(row)
    {
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Always checkable, so an unselected row reads as unchecked rather than as a plain widget.
        state.checkable = true;
        state.checked = m_row->isSelected();
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        // The press action is listed ahead of the base class's actions.
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            m_row->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    OptionRow* m_row;
};

QAccessibleInterface* accessibleRow(const QString& className, QObject* object)
{
    // Both the class name and the cast must match. Any other object gets nullptr, which lets Qt
    // try its other factories.
    if (className == QLatin1StringView("OptionRow") && qobject_cast<OptionRow*>(object)) {
        return new OptionRowAccessible(qobject_cast<OptionRow*>(object));
    }
    return nullptr;
}

void installAccessibility()
{
    // The static is initialised only once, so the factory is installed a single time however many
    // rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRow);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The edge and the ripple lie over the row's texts and icon, so they get a layer of their own.
class OptionRowOverlay : public QWidget
{
public:
    explicit OptionRowOverlay(OptionRow* row)
        : QWidget(row)
        , m_row(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_row->paintOverlay(p);
    }

private:
    OptionRow* m_row;
};

OptionRow::OptionRow(const Interview::Option& option, bool multi, bool selected, int delayMs,
    std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_option(option)
    , m_multi(multi)
    , m_selected(selected)
    , m_delay(delayMs)
    , m_action(std::move(action))
    , m_appearance(new AnimatedValue(0, this))
    , m_selection(new AnimatedValue(selected ? 1 : 0, this))
    , m_ripple(new AnimatedValue(1, this))
{
    installAccessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // Not Fixed: a fixed height is the one-line size hint, and a title that wraps would be cut.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    const bool tagged = option.tag.has_value();
    // The icon starts 120 ms after the row's own entrance delay. A tagged option's icon takes the
    // teal colour; all others take a faded primary colour.
    m_icon = new DrawnIcon(option.icon, delayMs + 120, selected, [tagged](const QWidget* w) {
        return tagged ? InterviewStyle::teal(w) : Theme::faded(Theme::primary(w), 0.82);
    });
    m_icon->setObjectName(QStringLiteral("option.icon"));
    m_mark = new Mark(multi, selected);
    m_mark->setObjectName(QStringLiteral("option.mark"));

    auto* title = new PlainLabel(option.title);
    title->setObjectName(QStringLiteral("option.title"));
    title->setTextStyle(13, QFont::DemiBold);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    titleLine->addWidget(title);
    // Collects the title, tag and detail in that order, so the accessible name reads all of them,
    // separated by commas.
    QStringList spoken { option.title };
    if (option.tag) {
        auto* tag = new TagChip(*option.tag);
        tag->setObjectName(QStringLiteral("option.tag"));
        titleLine->addWidget(tag, 0, Qt::AlignVCenter);
        spoken << *option.tag;
    }
    titleLine->addStretch(1);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addLayout(titleLine);
    if (option.detail) {
        auto* detail = new PlainLabel(*option.detail);
        detail->setObjectName(QStringLiteral("option.detail"));
        detail->setTextStyle(11);
        detail->setInk(Ink::secondary());
        detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(detail);
        spoken << *option.detail;
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 9, 11, 9);
    row->setSpacing(11);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    m_overlay = new OptionRowOverlay(this);
    // The overlay is created after the row's children and raised above them, so it paints over the
    // icon, texts and mark.
    m_overlay->raise();

    setAccessibleName(spoken.join(QStringLiteral(", ")));
    connect(this, &QAbstractButton::clicked, this, &OptionRow::onClicked);
    // The check on the value means the effect is removed only when the row stands at full
    // appearance.
    connect(m_appearance, &AnimatedValue::finished, this, [this] {
        // In place for good: the row paints straight to the screen again.
        if (m_appearance->value() >= 1) {
            setGraphicsEffect(nullptr);
        }
    });
}

OptionRow::~OptionRow() = default;

void OptionRow::setSelected(bool selected)
{
    // Repeating the current state sends no accessibility event and starts no animations.
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // Marks only the checked flag as changed, and only when assistive technology is active.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // The fill and edge colours ease over 250 ms, while the icon and the mark run their own
    // animations.
    m_selection->animateTo(selected ? 1 : 0, Motion::easeOut(selectionDuration));
    m_icon->setSelected(selected);
    m_mark->setOn(selected);
}

qreal OptionRow::appearance() const
{
    return m_appearance->value();
}

qreal OptionRow::selection() const
{
    return m_selection->value();
}

qreal OptionRow::rippleSpread() const
{
    return m_ripple->value();
}

QColor OptionRow::fillColour() const
{
    const QColor primary = Theme::primary(this);
    // Hover or keyboard focus raises the resting tint from 0.045 to 0.085 of the primary colour.
    // Selection then blends toward a faded accent by its share.
    const QColor resting = Theme::faded(primary, m_hovering || m_keyboardFocus ? 0.085 : 0.045);
    return Motion::mix(resting, Theme::faded(Theme::accent(this), 0.15), selection());
}

QColor OptionRow::edgeColour() const
{
    return Motion::mix(Theme::faded(Theme::primary(this), 0.08), Theme::faded(Theme::accent(this), 0.7), selection());
}

QPainterPath OptionRow::shape() const
{
    return Theme::continuousRect(QRectF(rect()), cornerRadius);
}

QSize OptionRow::sizeHint() const
{
    // The hints come from the layout, so a long title or a detail line makes the row taller.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize OptionRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

int OptionRow::heightForWidth(int width) const
{
    // totalHeightForWidth includes the margins, so a title that wraps at this width sets the row's
    // height. A return of -1 means there is no layout to ask.
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void OptionRow::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The entrance plays only on the first show; later shows leave the row where it is.
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    // With reduced motion, or when the interview is still, the row appears at once and never gets
    // the effect.
    if (Motion::reduced() || InterviewStyle::isStill(this)) {
        m_appearance->set(1);
        return;
    }
    // The effect exists only while the row rises; the finished handler set in the constructor
    // removes it.
    setGraphicsEffect(new RiseEffect(m_appearance, this));
    m_appearance->animateTo(1, Motion::delayed(InterviewStyle::curve(), m_delay));
}

void OptionRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The overlay is not in the layout, so it is sized here to cover the whole row and raised
    // again above the children.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColour());
    p.drawPath(shape());
}

void OptionRow::paintOverlay(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(edgeColour(), 1));
    p.drawPath(Theme::continuousRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));

    const qreal spread = rippleSpread();
    // No ripple is drawn before the first click, and none once it has fully spread.
    if (!m_ripplePoint || spread >= 1) {
        return;
    }
    p.setClipPath(shape());
    // The diameter runs from 20 × 0.01 = 0.2 px at spread 0 to 20 × 14 = 280 px at spread 1, while
    // the alpha share falls from 0.32 to 0. The clip keeps the ripple inside the rounded row.
    const qreal diameter = rippleDiameter * (0.01 + (rippleGrowth - 0.01) * spread);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(Theme::accent(this), 0.32 * (1 - spread)));
    p.drawEllipse(*m_ripplePoint, diameter / 2, diameter / 2);
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The point is held only while the base class handles the release, which is where clicked is
    // emitted, so onClicked can read it. Clearing it afterwards means a later keyboard press finds
    // no point and ripples from the middle.
    m_releasePoint = event->position();
    QAbstractButton::mouseReleaseEvent(event);
    m_releasePoint.reset();
}

void OptionRow::onClicked()
{
    if (!Motion::reduced() && !InterviewStyle::isStill(this)) {
        // From the pointer, or from the middle when the row was pressed from the keyboard.
        m_ripplePoint = m_releasePoint.value_or(QRectF(rect()).center());
        // Restarting from 0 lets a quick second click begin a fresh ripple while the previous one
        // is still running.
        m_ripple->set(0);
        m_ripple->animateTo(1, Motion::easeOut(rippleDuration));
        m_overlay->update();
    }
    // The action runs even when motion is reduced and no ripple plays.
    if (m_action) {
        m_action();
    }
}

void OptionRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void OptionRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void OptionRow::focusInEvent(QFocusEvent* event)
{
    // Focus that came from the keyboard shows like the pointer over the row.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Repaints so the fill picks up or drops the focus tint.
    update();
    QAbstractButton::focusInEvent(event);
}

void OptionRow::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void OptionRow::setHovering(bool hovering)
{
    // Repaints only when the hover state actually changes.
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    update();
}
