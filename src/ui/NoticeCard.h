#pragma once

#include "ui/Ink.h"

#include <QPointer>
#include <QWidget>

class PlainLabel;
class QVBoxLayout;
class SymbolLabel;

// A tinted card with a symbol, a bold title, a detail that wraps over as many lines as it needs,
// and an optional row of actions under them. The card's fill is the tint at 12 % opacity; it sits
// 14 pixels in from the sides and 10 below whatever is above it. Without actions the card has no
// action row at all.
class NoticeCard : public QWidget
{
    Q_OBJECT
public:
    // The card takes `actions` as its child; nullptr for a card without actions.
    NoticeCard(const QString& symbol, const Ink& tint, const QString& title, const QString& detail,
        QWidget* actions = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QString symbol() const;
    [[nodiscard]] Ink tint() const { return m_tint; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString detail() const;
    [[nodiscard]] QWidget* actions() const { return m_actions; }

    void setSymbol(const QString& symbol);
    void setTint(const Ink& tint);
    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    // Replaces the actions (the old ones are deleted); nullptr removes the action row.
    void setActions(QWidget* actions);

    // The tinted rectangle within the card widget.
    [[nodiscard]] QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ink m_tint;
    SymbolLabel* m_symbol;
    PlainLabel* m_title;
    PlainLabel* m_detail;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_actions;
};
