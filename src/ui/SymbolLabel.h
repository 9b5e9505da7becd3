#pragma once

#include "ui/Ink.h"
#include "ui/Symbols.h"

#include <QWidget>

// One glyph of the symbol set as a widget: drawn at a point size and weight, in an ink, centred
// in a frame (the glyph's own size unless a frame is set). It is decoration unless given an
// accessible name.
class SymbolLabel : public QWidget
{
    Q_OBJECT
public:
    explicit SymbolLabel(const QString& name = QString(), qreal pointSize = 13,
        Symbols::Weight weight = Symbols::Weight::Regular, QWidget* parent = nullptr);

    [[nodiscard]] QString symbol() const { return m_name; }
    // An empty name shows nothing but keeps the frame.
    void setSymbol(const QString& name);
    void setPointSize(qreal pointSize);
    void setWeight(Symbols::Weight weight);
    void setInk(const Ink& ink);
    [[nodiscard]] Ink ink() const { return m_ink; }
    // A fixed frame; an empty size goes back to the glyph's own.
    void setFrame(const QSize& frame);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    Symbols::Weight m_weight;
    Ink m_ink = Ink::primary();
    QSize m_frame;
};
