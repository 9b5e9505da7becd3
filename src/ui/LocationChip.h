#pragma once

#include "provider/Region.h"

#include <QAbstractButton>

class AnimatedValue;

// One location of the location grid: the country's flag, the city, the measured connect time
// and, on the fastest location, a small bolt with "Fastest". The chip of the location being
// confirmed is marked: a blue tint and outline, and full opacity where the others are a little
// faded; the marking moves with an ease-out of 0.25 s. The whole rounded rectangle takes clicks;
// clicking never changes the marking by itself, the grid sets it from the builder.
class LocationChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int markDuration = 250;
    static constexpr int minimumHeight = 44;

    explicit LocationChip(const Region& region, QWidget* parent = nullptr);

    [[nodiscard]] const Region& region() const { return m_region; }
    [[nodiscard]] QString latencyText() const { return m_latency; }
    [[nodiscard]] bool isFastest() const { return m_fastest; }
    [[nodiscard]] bool isCurrent() const { return isChecked(); }

    void setLatencyText(const QString& text);
    void setFastest(bool fastest);
    // Marks or unmarks the chip; the marking moves unless `animated` is false.
    void setCurrent(bool current, bool animated = true);

    // How far the marking has come (0 unmarked, 1 marked), as drawn now.
    [[nodiscard]] qreal markShare() const;
    // The chip's whole opacity as drawn now: 0.85 unmarked, 1 marked.
    [[nodiscard]] qreal contentOpacity() const;
    // Where the flag, the bolt and the detail line are drawn.
    [[nodiscard]] QRectF flagRect() const;
    [[nodiscard]] QRectF boltRect() const;
    // "Tokyo, Japan, 42 ms, fastest".
    [[nodiscard]] QString accessibleText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] QPainterPath shape() const;
    [[nodiscard]] int textLeft() const;
    [[nodiscard]] QColor badgeColour() const;
    void updateAccessibleText();

    Region m_region;
    QString m_latency;
    bool m_fastest = false;
    bool m_keyboardFocus = false;
    AnimatedValue* m_mark;
};
