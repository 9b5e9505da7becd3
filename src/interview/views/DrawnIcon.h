#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class AnimatedValue;

// A line icon that traces itself: every part of the named drawing is stroked from its start
// along its own direction, all at once, after a delay, the first time the icon is shown. A
// selected icon takes the accent colour and grows by a tenth; that change eases out over a
// quarter of a second and does not trace the icon again. With motion reduced, or under a still
// ancestor, the icon shows whole at once.
//
// The drawing fills a 20-pixel square centred in the 24-pixel widget. A name the table lacks
// draws nothing and still takes its room. The icon is decoration: the row it sits in speaks for it.
class DrawnIcon : public QWidget
{
    Q_OBJECT
public:
    // The colour of the strokes while not selected, resolved when painting.
    using Tint = std::function<QColor(const QWidget*)>;

    DrawnIcon(const QString& name, int delayMs, bool selected, Tint tint, QWidget* parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // What shows now: the share of each part traced (0 to 1), the scale (1 to 1.1), the colour.
    [[nodiscard]] qreal traced() const;
    [[nodiscard]] qreal scale() const;
    [[nodiscard]] QColor strokeColour() const;

    [[nodiscard]] QSize sizeHint() const override { return { 24, 24 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_name;
    int m_delay;
    bool m_selected;
    Tint m_tint;
    bool m_started = false;
    AnimatedValue* m_trace;
    AnimatedValue* m_selection;
};
