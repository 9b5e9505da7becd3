/*
 * Builds the status menu's header widget: a 16-pixel icon beside a bold title and a subtitle in
 * the theme's secondary colour, laid out in one row. A faint rounded highlight is painted while
 * the pointer is over it. show() updates the labels, and rebuilds the tinted icon only on the
 * first call or when the icon state changes. A left-button release inside the widget emits
 * chosen().
 */
#include "shell/StatusMenuHeader.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Labels take plain text so an "&" or markup in a name shows as written, and let mouse events pass
// through so clicks and hover reach the header itself.
QLabel* plainLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

StatusMenuHeader::StatusMenuHeader(QWidget* parent)
    : QWidget(parent)
    , m_image(new QLabel(this))
    , m_title(plainLabel(this, QStringLiteral("statusMenu.title")))
    , m_subtitle(plainLabel(this, QStringLiteral("statusMenu.subtitle")))
{
    setObjectName(QStringLiteral("statusMenu.header"));
    setMinimumWidth(280);
    setMouseTracking(true);
    // The fixed 16x16 size matches the image show() makes, so the layout does not shift when the
    // icon arrives.
    m_image->setFixedSize(16, 16);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);

    QFont bold = font();
    bold.setBold(true);
    m_title->setFont(bold);
    // The subtitle's colour comes from the header's own palette; the label stays hidden until
    // show() gets a non-empty subtitle.
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondary(palette()));
    m_subtitle->setPalette(secondary);
    m_subtitle->hide();

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 5, 15, 5);
    layout->setSpacing(7);
    layout->addWidget(m_image, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
}

void StatusMenuHeader::show(const QString& title, const QString& subtitle, TunnelIcon::State icon)
{
    if (m_title->text() != title) {
        m_title->setText(title);
    }
    if (m_subtitle->text() != subtitle) {
        m_subtitle->setText(subtitle);
    }
    // An empty subtitle hides its label, so it takes no room in the layout below the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    // m_iconShown makes the first call draw an image even when the icon equals m_icon's default
    // Disconnected state.
    if (!m_iconShown || icon != m_icon) {
        // The image is made at the widget's device pixel ratio and tagged with it, so it stays 16
        // logical pixels yet sharp on dense screens; it is tinted with the palette's primary
        // colour.
        const qreal ratio = devicePixelRatioF();
        QImage image = TunnelIcon::image(icon, QSize(16, 16), ratio).image;
        image = Symbols::tinted(image, Theme::primary(palette()));
        image.setDevicePixelRatio(ratio);
        m_image->setPixmap(QPixmap::fromImage(image));
        m_icon = icon;
        m_iconShown = true;
    }
}

QString StatusMenuHeader::title() const
{
    return m_title->text();
}

QString StatusMenuHeader::subtitle() const
{
    return m_subtitle->text();
}

void StatusMenuHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // Choosing counts only when the release lands inside the header, so a press dragged off it
    // emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT chosen();
    }
}

void StatusMenuHeader::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void StatusMenuHeader::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void StatusMenuHeader::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Without hover nothing is painted here: the labels and image draw themselves, and the header
    // adds only the hover fill.
    if (!m_hovered) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::primary(palette()), 0.08));
    // The fill is the primary colour at 0.08 opacity, inset 5 pixels at each side and 1 at top and
    // bottom, with 4-pixel corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(5, 1, -5, -1), 4, 4);
}
