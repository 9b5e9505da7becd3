#pragma once

#include "ui/Ink.h"

#include <QWidget>

#include <optional>

// A text that is never read as markup: server names, provider messages and error texts show as
// they are. It wraps at word boundaries to the width it is given and, with a line limit, ends
// its last line in "…". Without a font of its own it takes its parent's.
class PlainLabel : public QWidget
{
    Q_OBJECT
public:
    explicit PlainLabel(const QString& text = QString(), QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);

    // Sets the font to the application font at `pixelSize` and `weight`.
    void setTextStyle(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    void setInk(const Ink& ink);
    [[nodiscard]] Ink ink() const { return m_ink; }
    // At most this many lines; 0 for as many as the text needs.
    void setMaxLines(int lines);
    [[nodiscard]] int maxLines() const { return m_maxLines; }
    // Placement of each line (leading, centred or trailing) and of the lines as a block when the
    // label is higher than they are (top, centre or bottom); leading and centred by default.
    void setAlignment(Qt::Alignment alignment);

    // The lines as shown at the current width.
    [[nodiscard]] QStringList shownLines() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] int linePitch() const;

    QString m_text;
    Ink m_ink = Ink::primary();
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
};
