#pragma once

#include "interview/Interview.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <vector>

class AnimatedValue;

// The line of chips under the interview's header that sums up the answers so far, one small
// capsule per answer, on one line. When they no longer fit, the row slides left so the newest
// stay in view at the trailing edge, and the oldest fade out over the leading 26 pixels. A new
// chip rises into place as it fades in; a removed one fades out; the others glide to their new
// places along the interview's curve. Chips are known by their id, so a chip keeps its place in
// the animation when the list around it changes.
class ChipLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int lineHeight = 22;
    static constexpr int spacing = 5;
    static constexpr int fadeWidth = 26;
    static constexpr int padX = 8;
    static constexpr int padY = 3;

    // One chip as painted now.
    struct Drawn
    {
        QString id;
        QString text;
        QRectF rect;
        qreal opacity = 1;
    };

    explicit ChipLine(QWidget* parent = nullptr);
    ~ChipLine() override;

    // The chips' font, made once.
    [[nodiscard]] static const QFont& font();
    // A chip's width for `text`: the text's width rounded up, and its padding.
    [[nodiscard]] static int estimate(const QString& text);
    // The row's width, chips and gaps, and how far it overflows `width`.
    [[nodiscard]] static int total(const QList<Interview::Chip>& chips);
    [[nodiscard]] static int overflow(const QList<Interview::Chip>& chips, int width);

    [[nodiscard]] const QList<Interview::Chip>& chips() const { return m_chips; }
    void setChips(const QList<Interview::Chip>& chips);

    [[nodiscard]] QList<Drawn> drawn() const;
    // The opacity at the leading edge now: 0 while the chips overflow, 1 otherwise.
    [[nodiscard]] qreal leadingOpacity() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry
    {
        Interview::Chip chip;
        AnimatedValue* x;
        AnimatedValue* presence;
        bool leaving = false;
    };

    void place(bool animated);
    void dropLeft();
    [[nodiscard]] qreal chipHeight() const;

    QList<Interview::Chip> m_chips;
    std::vector<Entry> m_entries;
    AnimatedValue* m_fade;
};
