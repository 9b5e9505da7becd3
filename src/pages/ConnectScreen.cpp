/*
 * Sets up an account for the provider and takes its API key. Two sources drive the screen. The
 * first is the builder's key message, read by refresh. The second is the KeyGuide, whose changed
 * signal reaches guideChanged with the previous state and an optional animation curve. The guide's
 * step chooses the badge number, the step texts and the bright dashes. Its fieldFilled flag, while
 * the builder has no key message, drives m_demo towards 1. That cross-fades KeyText from the
 * message to the masked demo key, and fades in KeyRow's outline and this widget's glow. setActive
 * plays or cancels the guide.
 */
#include "pages/ConnectScreen.h"

#include "builder/ServerBuilder.h"
#include "pages/GuideSpotMarker.h"
#include "pages/GuideSpots.h"
#include "pages/KeyGuideCard.h"
#include "pages/KeyGuideOverlay.h"
#include "pages/LinkButton.h"
#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "provider/Vultr.h"
#include "ui/AnimatedValue.h"
#include "ui/ElideToLines.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"
#include "ui/Theme.h"
#include "ui/WidgetFade.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont monoFont(int pixelSize)
{
    // The system fixed-pitch font at a pixel size. The demo key is measured and painted with it,
    // so the size hint and the painting agree.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The step number in a thin ring.
class ConnectScreen::StepBadge : public QWidget
{
public:
    explicit StepBadge(QWidget* parent)
        : QWidget(parent)
    {
        // An 18-pixel square holds the ring and one digit.
        setFixedSize(18, 18);
    }
    void setStep(int step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = Theme::primary(this);
        painter.setPen(QPen(ink, 1.3));
        // The ellipse is inset by half the 1.3 pen width, so the whole stroke stays inside the
        // widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.65, 0.65, -0.65, -0.65));
        painter.setFont(Theme::font(10, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_step));
    }

private:
    int m_step = 1;
};

// One dash per step, bright up to the current one.
class ConnectScreen::StepDashes : public QWidget
{
public:
    explicit StepDashes(QWidget* parent)
        : QWidget(parent)
    {
        for (auto*& dash : m_dash) {
            dash = new AnimatedValue(0.15, this);
        }
        // Three 12-pixel dashes with two 4-pixel gaps make 44 pixels, matching the x of i × 16 in
        // paintEvent. The height is the 7-pixel offset plus the 3-pixel dash.
        setFixedSize(3 * 12 + 2 * 4, 7 + 3);
    }
    void setStep(int step, const std::optional<Motion::Curve>& curve)
    {
        for (int i = 0; i < 3; ++i) {
            // Dash i is bright when i + 1 ≤ step. For example, step 2 lights the first two dashes
            // at 0.9 and leaves the third at 0.15.
            const qreal target = i + 1 <= step ? 0.9 : 0.15;
            if (curve) {
                m_dash[i]->animateTo(target, *curve);
            } else {
                m_dash[i]->set(target);
            }
        }
    }
    [[nodiscard]] qreal opacity(int index) const { return m_dash[index]->value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(Theme::faded(Theme::primary(this), m_dash[i]->value()));
            painter.drawRoundedRect(QRectF(i * 16.0, 7, 12, 3), 1.5, 1.5);
        }
    }

private:
    AnimatedValue* m_dash[3];
};

// The key row's two texts on one place: the message (wrapping) and the masked demo key, each at
// the opacity the demo share gives it.
class ConnectScreen::KeyText : public QWidget
{
public:
    KeyText(const AnimatedValue* demo, QWidget* parent)
        : QWidget(parent)
        , m_demo(demo)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Mouse events pass through to the widgets beneath, so the text never takes clicks meant
        // for the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setMessage(const QString& message)
    {
        // An unchanged message returns early, avoiding a relayout and repaint.
        if (message == m_message) {
            return;
        }
        m_message = message;
        setAccessibleName(message);
        updateGeometry();
        update();
    }
    [[nodiscard]] QString message() const { return m_message; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(Theme::font(11));
        // The width is held at 1 or more before wrapping, so a zero or negative width still gives
        // lines.
        const auto lines = wrapToLines(m_message, Theme::font(11), std::max(width, 1), 0);
        // The height is the larger of the wrapped message, counted as at least one line, and one
        // line of the mono key. For example, three lines at a 15-pixel spacing give 45 pixels.
        const qreal message = std::ceil(metrics.lineSpacing() * std::max<qsizetype>(lines.size(), 1));
        const qreal key = std::ceil(QFontMetricsF(monoFont(11)).height());
        return static_cast<int>(std::max(message, key));
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const int width = static_cast<int>(
            std::ceil(QFontMetricsF(monoFont(11)).horizontalAdvance(ConnectScreen::maskedDemoKey())));
        // The width is the masked key's advance. The height is measured at 200 pixels or more, so
        // a narrow key width does not make the hint tall with wrapping.
        return { width, heightForWidth(std::max(width, 200)) };
    }
    // The minimum is 60 pixels wide, at whatever height the message needs at that width.
    [[nodiscard]] QSize minimumSizeHint() const override { return { 60, heightForWidth(60) }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The message is drawn at 1 − demo and the key at demo, so they cross-fade: at 0.5 both
        // show at half strength. At either end only one of them is drawn.
        const qreal demo = std::clamp(m_demo->value(), 0.0, 1.0);
        if (demo < 1) {
            const QFont font = Theme::font(11);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(Theme::faded(Theme::secondary(this), 1 - demo));
            const QStringList lines = wrapToLines(m_message, font, width(), 0);
            const qreal block = metrics.lineSpacing() * lines.size();
            // The block of message lines is centred vertically, however many lines the wrap gives.
            qreal y = (height() - block) / 2;
            for (const QString& line : lines) {
                painter.drawText(QPointF(0, y + metrics.ascent()), line);
                y += metrics.lineSpacing();
            }
        }
        if (demo > 0) {
            painter.setFont(monoFont(11));
            painter.setPen(Theme::faded(Theme::primary(this), demo));
            // The key takes one line, left-aligned and centred vertically, and is never wrapped.
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, ConnectScreen::maskedDemoKey());
        }
    }

private:
    const AnimatedValue* m_demo;
    QString m_message;
};

// The row with the icon, the texts and "Paste", on a faint rounded fill with an accent outline
// while the demo key shows.
class ConnectScreen::KeyRow : public QWidget
{
public:
    KeyRow(const AnimatedValue* demo, QWidget* parent)
        : QWidget(parent)
        , m_demo(demo)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        // The faint fill is always drawn. Only the accent outline depends on the demo share.
        painter.fillPath(Theme::continuousRect(bounds, 8), Theme::faded(Theme::primary(this), 0.05));
        const qreal demo = std::clamp(m_demo->value(), 0.0, 1.0);
        if (demo > 0) {
            painter.setPen(QPen(Theme::faded(Theme::accent(this), 0.9 * demo), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The outline is inset by 0.75, half the pen, and its radius shrinks by the same
            // amount, so it follows the fill's edge.
            painter.drawPath(Theme::continuousRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), 7.25));
        }
    }

private:
    const AnimatedValue* m_demo;
};

QString ConnectScreen::maskedDemoKey()
{
    // A fixed masked string. KeyText's size hint measures this same text.
    return QStringLiteral("\u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 MV7E");
}

QString ConnectScreen::prompt()
{
    return QStringLiteral("Copy your API key, then come back here.");
}

ConnectScreen::ConnectScreen(
    ServerBuilder& builder, KeyGuide& guide, bool roamingTip, SetupServices services, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_guide(guide)
    , m_services(services)
    , m_spots(new GuideSpots(this))
{
    setObjectName(QStringLiteral("setup.connect"));
    // m_demo starts at 0, so the message shows until the guide fills the field.
    m_demo = new AnimatedValue(0, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* intro = new PlainLabel(QStringLiteral("Your own private server at Vultr, about $5 a month."));
    intro->setObjectName(QStringLiteral("connect.intro"));
    intro->setTextStyle(12);
    intro->setInk(Ink::secondary());
    column->addWidget(intro);

    // The roaming-hotspot tip is added only when the caller asks for it.
    if (roamingTip) {
        auto* tip = new QWidget;
        tip->setObjectName(QStringLiteral("connect.roamingTip"));
        auto* tipRow = new QHBoxLayout(tip);
        tipRow->setContentsMargins(0, 0, 0, 0);
        tipRow->setSpacing(6);
        auto* icon = new SymbolLabel(QStringLiteral("personalhotspot"), 11);
        icon->setInk(Ink::secondary());
        tipRow->addWidget(icon, 0, Qt::AlignVCenter);
        auto* text = new PlainLabel(QStringLiteral("Vultr not loading? Use your phone's roaming hotspot."));
        text->setTextStyle(11);
        text->setInk(Ink::secondary());
        tipRow->addWidget(text, 1);
        column->addWidget(tip);
    }

    // services.build is dereferenced here to build both provider URLs. The card is shown only the
    // API page's host.
    const QUrl apiPage = Vultr::apiSettingsURL(*services.build);
    m_card = new KeyGuideCard(guide, apiPage.host());
    column->addWidget(m_card);

    // The step row keeps its height whatever the step's texts.
    auto* stepRow = new QWidget;
    stepRow->setObjectName(QStringLiteral("connect.stepRow"));
    // The fixed 32-pixel height keeps the rows below still when the step texts change.
    stepRow->setFixedHeight(32);
    auto* steps = new QHBoxLayout(stepRow);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(8);
    m_badge = new StepBadge(stepRow);
    m_badge->setObjectName(QStringLiteral("connect.stepBadge"));
    steps->addWidget(m_badge, 0, Qt::AlignTop);
    m_stepText = new QWidget;
    auto* stepColumn = new QVBoxLayout(m_stepText);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    stepColumn->setSpacing(1);
    m_stepTitle = new PlainLabel;
    m_stepTitle->setObjectName(QStringLiteral("connect.stepTitle"));
    m_stepTitle->setTextStyle(12, QFont::DemiBold);
    m_stepTitle->setMaxLines(1);
    m_stepDetail = new PlainLabel;
    m_stepDetail->setObjectName(QStringLiteral("connect.stepDetail"));
    m_stepDetail->setTextStyle(11);
    m_stepDetail->setInk(Ink::secondary());
    m_stepDetail->setMaxLines(1);
    stepColumn->addWidget(m_stepTitle);
    stepColumn->addWidget(m_stepDetail);
    // Only the text column fades on a step change. The badge and dashes change without it.
    m_stepFade = new WidgetFade(m_stepText);
    steps->addWidget(m_stepText, 1, Qt::AlignTop);
    m_dashes = new StepDashes(stepRow);
    m_dashes->setObjectName(QStringLiteral("connect.stepDashes"));
    steps->addWidget(m_dashes, 0, Qt::AlignTop);
    column->addWidget(stepRow);

    auto* providerRow = new QHBoxLayout;
    providerRow->setSpacing(8);
    auto* open = new PanelButton(QStringLiteral("Open Vultr"), PanelButton::Style::Prominent,
        PanelButton::Size::Regular, [browser = services.browser, apiPage] { browser->open(apiPage); });
    open->setObjectName(QStringLiteral("connect.openVultr"));
    auto* signup = new PanelButton(QStringLiteral("Create Vultr Account"), PanelButton::Style::Bordered,
        PanelButton::Size::Regular,
        [browser = services.browser, page = Vultr::signupURL(*services.build)] { browser->open(page); });
    signup->setObjectName(QStringLiteral("connect.createAccount"));
    providerRow->addWidget(open);
    providerRow->addWidget(signup);
    providerRow->addStretch(1);
    column->addLayout(providerRow);

    m_keyRow = new KeyRow(m_demo, this);
    m_keyRow->setObjectName(QStringLiteral("connect.keyRow"));
    auto* keyLayout = new QHBoxLayout(m_keyRow);
    keyLayout->setContentsMargins(8, 6, 8, 6);
    keyLayout->setSpacing(8);
    m_keyIcon = new SymbolLabel(QStringLiteral("doc.on.clipboard"), 13);
    m_keyIcon->setObjectName(QStringLiteral("connect.keyIcon"));
    m_keyIcon->setInk(Ink::secondary());
    keyLayout->addWidget(m_keyIcon);
    m_keyText = new KeyText(m_demo, m_keyRow);
    m_keyText->setObjectName(QStringLiteral("connect.keyText"));
    keyLayout->addWidget(m_keyText, 1);
    // Paste hands the clipboard text to the builder, which answers through keyMessage; refresh
    // then shows the result.
    auto* paste
        = new PanelButton(QStringLiteral("Paste"), PanelButton::Style::Bordered, PanelButton::Size::Small, [this] {
              // The clipboard's text goes to the builder as it is; it is never shown or kept here.
              m_builder.paste(m_services.clipboard->text());
          });
    paste->setObjectName(QStringLiteral("connect.paste"));
    keyLayout->addWidget(paste);
    column->addWidget(m_keyRow);

    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    auto* cancel = new LinkButton(QStringLiteral("Cancel"), 11, [this] { m_builder.close(); });
    cancel->setObjectName(QStringLiteral("connect.cancel"));
    cancelRow->addWidget(cancel);
    column->addLayout(cancelRow);

    // The card's spots and the key row's field spot are registered in m_spots, which the overlay
    // is given.
    m_card->reportSpotsTo(this, *m_spots);
    GuideSpotMarker::mark(m_keyRow, GuideSpot::field, this, *m_spots);
    m_overlay = new KeyGuideOverlay(guide, *m_spots, this);

    connect(&guide, &KeyGuide::changed, this, &ConnectScreen::guideChanged);
    // The first step is shown without animation, which also sets the dashes directly. refresh then
    // sets the key text and the demo share without animation.
    showStep(false);
    refresh();
}

ConnectScreen::~ConnectScreen()
{
    // Cancels the guide so it stops playing once the screen is gone.
    m_guide.cancel();
}

void ConnectScreen::setActive(bool active)
{
    if (active) {
        m_guide.play(Motion::reduced());
    } else {
        m_guide.cancel();
    }
}

void ConnectScreen::refresh()
{
    const std::optional<QString>& message = m_builder.keyMessage();
    // With no message from the builder, the row shows the standing prompt.
    m_keyText->setMessage(message.value_or(prompt()));
    m_keyIcon->setSymbol(
        message ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("doc.on.clipboard"));
    // A message from the builder turns the icon into an orange warning. Otherwise it is the
    // secondary clipboard symbol.
    m_keyIcon->setInk(message ? Ink::named(Theme::Named::Orange) : Ink::secondary());
    // A new message switches the demo share at once, with no animation.
    updateKeyRow(std::nullopt);
}

bool ConnectScreen::showsDemoKey() const
{
    // A builder message always wins: the demo key shows only while the guide has filled the field
    // and there is no message.
    return m_guide.state().fieldFilled && !m_builder.keyMessage();
}

QString ConnectScreen::keyMessage() const
{
    return m_keyText->message();
}

qreal ConnectScreen::demoKeyShare() const
{
    return m_demo->value();
}

void ConnectScreen::updateKeyRow(const std::optional<Motion::Curve>& curve)
{
    const qreal target = showsDemoKey() ? 1 : 0;
    // Comparing the target rather than the value means an animation already heading to the same
    // end is not restarted.
    if (m_demo->target() == target) {
        return;
    }
    if (curve) {
        m_demo->animateTo(target, *curve);
    } else {
        m_demo->set(target);
    }
    // This widget's own paintEvent draws the glow, so it is repainted here too.
    update();
}

void ConnectScreen::guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve)
{
    const KeyGuide::State& state = m_guide.state();
    // Only a change of step touches the step row. The curve, when given, animates both the text
    // fade and the dashes.
    if (state.step != before.step) {
        showStep(curve.has_value());
        m_dashes->setStep(state.step, curve);
    }
    if (state.fieldFilled != before.fieldFilled) {
        updateKeyRow(curve);
    }
}

void ConnectScreen::showStep(bool animated)
{
    // The step is clamped to 1..3 because it indexes steps() at step − 1. A guide step of 0 shows
    // step 1.
    const int step = std::clamp(m_guide.state().step, 1, 3);
    // Skipping an unchanged step avoids replaying the fade.
    if (step == m_shownStep) {
        return;
    }
    m_shownStep = step;
    const KeyGuide::Instruction& instruction = KeyGuide::steps().at(step - 1);
    m_badge->setStep(step);
    m_stepTitle->setText(instruction.title);
    m_stepDetail->setText(instruction.detail);
    if (animated) {
        // When animated, the text column fades in over 250 ms and guideChanged sets the dashes
        // with the curve. Otherwise the dashes are set here without animation.
        m_stepFade->run(0, 1, Motion::easeInOut(250));
    } else {
        m_dashes->setStep(step, std::nullopt);
    }
}

void ConnectScreen::paintEvent(QPaintEvent*)
{
    // The key row's accent glow, drawn here because it reaches beyond the row.
    const qreal demo = std::clamp(m_demo->value(), 0.0, 1.0);
    // At a demo share of 0 there is no glow and nothing to paint.
    if (demo <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The key row is a direct child, so its geometry is already in this widget's coordinates.
    const QRectF row = m_keyRow->geometry();
    const QColor accent = Theme::accent(this);
    // Eight rings are painted outermost first, each i pixels wider than the row, with the corner
    // radius grown to match. At a demo share of 1 their alpha runs from about 0.008 for the
    // outermost to about 0.066 for the innermost. Because the rings overlap, the glow is strongest
    // next to the row.
    const int layers = 8;
    for (int i = layers; i >= 1; --i) {
        const qreal spread = 8.0 * i / layers;
        painter.setBrush(Theme::faded(accent, 0.35 * demo / layers * 1.5 * (1.0 - (i - 1.0) / layers)));
        painter.drawPath(Theme::continuousRect(row.adjusted(-spread, -spread, spread, spread), 8 + spread));
    }
}
