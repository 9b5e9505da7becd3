/*
 * Lays out a tinted notice: a symbol on the left and a column of title, detail and optional
 * actions on the right. The row's margins are the outside margins plus the inside padding, so
 * every child sits 10 pixels within the painted card, which is the widget's rect minus the outside
 * margins. Setting the tint recolours the symbol and repaints the card fill; replacing the actions
 * deletes the old widget and adds the new one at the column's end.
 */
#include "ui/NoticeCard.h"

#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Outside the card: 14 left and right, 10 above. Inside it: 10 on every side.
constexpr QMargins outside { 14, 10, 14, 0 };
constexpr int inside = 10;

} // namespace

NoticeCard::NoticeCard(const QString& symbol, const Ink& tint, const QString& title, const QString& detail,
    QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_symbol(new SymbolLabel(symbol, 14, Symbols::Weight::Regular, this))
    , m_title(new PlainLabel(title, this))
    , m_detail(new PlainLabel(detail, this))
    , m_column(new QVBoxLayout)
{
    m_symbol->setObjectName(QStringLiteral("noticeCard.symbol"));
    m_symbol->setInk(tint);
    // The symbol frame is 26 wide and as high as the glyph at 14 pixels, rounded up, so the text
    // column starts at the same offset whatever the symbol.
    m_symbol->setFrame(QSize(26, static_cast<int>(std::ceil(Symbols::size(symbol, 14).height()))));
    m_title->setObjectName(QStringLiteral("noticeCard.title"));
    m_title->setTextStyle(13, QFont::DemiBold);
    m_detail->setObjectName(QStringLiteral("noticeCard.detail"));
    m_detail->setTextStyle(11);
    m_detail->setInk(Ink::secondary());

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_column->addWidget(m_title);
    m_column->addWidget(m_detail);

    auto* row = new QHBoxLayout(this);
    // Example: left 14 + 10 = 24, top 10 + 10 = 20, right 24, bottom 0 + 10 = 10.
    row->setContentsMargins(
        outside.left() + inside, outside.top() + inside, outside.right() + inside, outside.bottom() + inside);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(m_column, 1);
    setActions(actions);
}

QString NoticeCard::symbol() const
{
    return m_symbol->symbol();
}

QString NoticeCard::title() const
{
    return m_title->text();
}

QString NoticeCard::detail() const
{
    return m_detail->text();
}

void NoticeCard::setSymbol(const QString& symbol)
{
    m_symbol->setSymbol(symbol);
}

void NoticeCard::setTint(const Ink& tint)
{
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    m_symbol->setInk(tint);
    update();
}

void NoticeCard::setTitle(const QString& title)
{
    m_title->setText(title);
}

void NoticeCard::setDetail(const QString& detail)
{
    m_detail->setText(detail);
}

void NoticeCard::setActions(QWidget* actions)
{
    // Passing the current actions again changes nothing, so they are neither deleted nor added
    // twice.
    if (actions == m_actions) {
        return;
    }
    if (m_actions) {
        m_column->removeWidget(m_actions);
        // Deleted outright rather than handed back.
        delete m_actions;
    }
    m_actions = actions;
    if (m_actions) {
        m_actions->setObjectName(
            m_actions->objectName().isEmpty() ? QStringLiteral("noticeCard.actions") : m_actions->objectName());
        m_column->addWidget(m_actions, 0, Qt::AlignLeading);
    }
}

QRect NoticeCard::cardRect() const
{
    return rect().marginsRemoved(outside);
}

void NoticeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The tint is resolved against this widget, so it follows the current palette; the fill has no
    // outline.
    p.setBrush(Theme::faded(m_tint.resolve(this), 0.12));
    p.drawPath(Theme::continuousRect(QRectF(cardRect()), 8));
}
