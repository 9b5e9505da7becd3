/*
 * Builds the scanner: a fixed-size dark window holding a stacked layout of two pages, the camera
 * picture under its aiming frame and a message box, with the instructions and Cancel below. The
 * camera's stateChanged signal drives refresh, which shows the picture while the camera starts or
 * runs and otherwise the message for no camera or refused access. When the camera makes a new
 * video sink, the preview is pointed at it. windowText reports what the window says, empty while
 * the picture shows.
 */
#include "handoff/views/Scanner.h"

#include "handoff/views/CameraPreview.h"
#include "platform/Brand.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

const QString Scanner::noCameraText = QStringLiteral(
    "This Mac has no camera. On your iPhone, use Add Mac\u2026 \u203A Share Link and AirDrop it to this Mac.");
const QString Scanner::deniedText = QStringLiteral("Camera access is off. Turn it on in System Settings \u203A "
                                                   "Privacy & Security \u203A Camera, or AirDrop the link from your "
                                                   "iPhone.");
const QString Scanner::instructionText
    = QStringLiteral("On your iPhone: ") + Brand::name + QStringLiteral(" \u203A Settings \u203A Add Mac\u2026");
const QString Scanner::holdText = QStringLiteral("Hold the code up to this Mac's camera.");

namespace {

// Shared by the window's shape, the preview's corners and the aiming frame, so their curves match.
constexpr qreal cornerRadius = 12;

// The window behind the picture or the message: black at 85 %, with rounded corners.
class ScannerWindow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.85f));
        p.drawPath(Theme::continuousRect(QRectF(rect()), cornerRadius));
    }
};

// Where to hold the code: a dashed rounded frame 34 in from every edge of the window, stroked
// inside its edge.
class AimingFrame : public QWidget
{
public:
    explicit AimingFrame(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // The frame lies on top of the preview, so clicks are let through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // With the 280 by 210 window the frame spans 212 by 142, since 34 comes off each side.
        constexpr qreal inset = 34;
        constexpr qreal line = 2;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.7f), line);
        // Dash lengths are in line widths: 10 on, 7 off.
        pen.setDashPattern({ 10 / line, 7 / line });
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // Moving the path in by half the line keeps the whole stroke inside the frame; the radius
        // shrinks by the same half, so the stroke's outer edge keeps the 12 radius.
        p.drawPath(
            Theme::continuousRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2), cornerRadius - line / 2));
    }
};

} // namespace

Scanner::Scanner(QRCamera& camera, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , m_camera(&camera)
    , m_window(new ScannerWindow)
    , m_preview(new CameraPreview(camera.videoSink(), cornerRadius))
    , m_picture(new QWidget)
    , m_message(new PlainLabel)
{
    setObjectName(QStringLiteral("scanner"));
    m_window->setObjectName(QStringLiteral("scanner.window"));
    m_window->setFixedSize(windowSize);
    m_preview->setObjectName(QStringLiteral("scanner.preview"));
    m_message->setObjectName(QStringLiteral("scanner.message"));
    m_message->setTextStyle(12);
    // Fixed near-white ink, since the text always sits on the dark window whatever the appearance.
    m_message->setInk(Ink::fixed(QColor::fromRgbF(1, 1, 1, 0.85f)));
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // The picture with the aiming frame laid over it.
    auto* layers = new QStackedLayout(m_picture);
    // StackAll shows every layer at once instead of only the current one; without it the frame and
    // the picture could not both be seen.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->setContentsMargins(0, 0, 0, 0);
    auto* aim = new AimingFrame;
    aim->setObjectName(QStringLiteral("scanner.aim"));
    layers->addWidget(aim);
    layers->addWidget(m_preview);
    // The current layer lies on top.
    layers->setCurrentWidget(aim);

    auto* messageBox = new QWidget;
    auto* messageColumn = new QVBoxLayout(messageBox);
    messageColumn->setContentsMargins(20, 20, 20, 20);
    messageColumn->addWidget(m_message, 0, Qt::AlignVCenter);

    // Page 0 is the picture and page 1 the message box; refresh relies on index 1.
    m_stack = new QStackedLayout(m_window);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(messageBox);

    auto* instruction = new PlainLabel(instructionText);
    instruction->setObjectName(QStringLiteral("scanner.instruction"));
    instruction->setTextStyle(12);
    instruction->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* hold = new PlainLabel(holdText);
    hold->setObjectName(QStringLiteral("scanner.hold"));
    hold->setTextStyle(11);
    hold->setInk(Ink::secondary());
    hold->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* cancelButton = new PanelButton(
        QStringLiteral("Cancel"), PanelButton::Style::Bordered, PanelButton::Size::Small, std::move(cancel));
    cancelButton->setObjectName(QStringLiteral("scanner.cancel"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(10);
    column->addWidget(m_window, 0, Qt::AlignHCenter);
    column->addWidget(instruction);
    column->addWidget(hold);
    column->addWidget(cancelButton, 0, Qt::AlignHCenter);

    connect(&camera, &QRCamera::stateChanged, this, &Scanner::refresh);
    // The camera makes its sink when it starts, which may come after the page.
    connect(&camera, &QRCamera::videoSinkChanged, m_preview, [this] {
        if (m_camera) {
            m_preview->setSink(m_camera->videoSink());
        }
    });
    // One direct pass so the window matches the camera's state from the start.
    refresh();
}

void Scanner::refresh()
{
    if (!m_camera) {
        return;
    }
    switch (m_camera->state()) {
    case QRCamera::State::Starting:
    case QRCamera::State::Running:
        // The old reason is cleared so it does not linger in the hidden message page.
        m_message->setText(QString());
        m_stack->setCurrentWidget(m_picture);
        return;
    case QRCamera::State::NoCamera:
        m_message->setText(noCameraText);
        break;
    case QRCamera::State::Denied:
        m_message->setText(deniedText);
        break;
    }
    // Both states without a picture fall through to here and show the message page.
    m_stack->setCurrentIndex(1);
}

QString Scanner::windowText() const
{
    // The message label may still hold text while the picture shows, so the page in front decides.
    return m_stack->currentWidget() == m_picture ? QString() : m_message->text();
}
