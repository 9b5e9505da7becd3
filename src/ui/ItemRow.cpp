/*
 * Builds a row from a painted badge, a title, an optional detail label and a checkmark, laid out
 * horizontally with the two texts stacked between the badge and the check. The badge is a private
 * child widget that reads the row's icon and active flag each time it paints, so setIcon and
 * setActive only store the value and ask the badge to repaint. The presence of a detail is kept in
 * the label's visibility, with no separate flag: detail() gives nullopt exactly when that label is
 * hidden.
 */
#include "ui/ItemRow.h"

#include "ui/PlainLabel.h"
#include "ui/SimpleGlobe.h"
#include "ui/SymbolLabel.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

class ItemRow::Badge : public QWidget
{
public:
    explicit Badge(ItemRow* row)
        : QWidget(row)
        , m_row(row)
    {
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool active = m_row->isActive();
        p.setPen(Qt::NoPen);
        p.setBrush(active ? Theme::accent(this) : Theme::faded(Theme::primary(this), 0.10));
        p.drawEllipse(QRectF(rect()));

        // Only the white glyph on the accent disc is dimmed here, to half opacity, when the badge
        // is disabled.
        const QColor glyph
            = active ? (isEnabled() ? QColor(Qt::white) : Theme::faded(Qt::white, 0.5)) : Theme::primary(this);
        const QPointF centre = QRectF(rect()).center();
        // The globe name is checked before the symbol painter is used; the globe is drawn 15
        // pixels square with a 1.3 stroke, centred on the 26-pixel disc.
        if (m_row->icon() == ItemRow::simpleGlobe) {
            QRectF frame(0, 0, 15, 15);
            frame.moveCenter(centre);
            paintSimpleGlobe(p, frame, 1.3, glyph);
        } else {
            Symbols::paint(p, m_row->icon(), QRectF(rect()), 12, glyph, Symbols::Weight::Semibold);
        }
    }

private:
    ItemRow* m_row;
};

ItemRow::ItemRow(const QString& icon, bool active, const QString& title, const std::optional<QString>& detail,
    bool checked, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_active(active)
    , m_checked(checked)
    , m_badge(new Badge(this))
    , m_title(new PlainLabel(title, this))
    , m_detail(new PlainLabel(detail.value_or(QString()), this))
    , m_check(new SymbolLabel(QStringLiteral("checkmark"), 11, Symbols::Weight::Semibold, this))
{
    m_badge->setObjectName(QStringLiteral("itemRow.badge"));
    m_title->setObjectName(QStringLiteral("itemRow.title"));
    m_title->setTextStyle(13);
    m_detail->setObjectName(QStringLiteral("itemRow.detail"));
    m_detail->setTextStyle(11);
    m_detail->setInk(Ink::secondary());
    m_detail->setMaxLines(2);
    // A detail that is an empty string still shows, because visibility follows has_value and not
    // the text.
    m_detail->setVisible(detail.has_value());
    m_check->setObjectName(QStringLiteral("itemRow.check"));
    m_check->setVisible(checked);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto* row = new QHBoxLayout(this);
    // Four pixels above and below; with the fixed 26-pixel badge, the row is at least 34 pixels
    // tall.
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
}

QString ItemRow::title() const
{
    return m_title->text();
}

std::optional<QString> ItemRow::detail() const
{
    if (m_detail->isHidden()) {
        return std::nullopt;
    }
    return m_detail->text();
}

void ItemRow::setIcon(const QString& icon)
{
    if (icon == m_icon) {
        return;
    }
    m_icon = icon;
    m_badge->update();
}

void ItemRow::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    m_badge->update();
}

void ItemRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ItemRow::setDetail(const std::optional<QString>& detail)
{
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
}

// Unlike setIcon and setActive, this has no early return and writes both the flag and the
// visibility on every call.
void ItemRow::setChecked(bool checked)
{
    m_checked = checked;
    m_check->setVisible(checked);
}

QRect ItemRow::badgeGeometry() const
{
    return m_badge->geometry();
}
