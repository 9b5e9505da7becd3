#pragma once

#include "ui/Motion.h"

#include <QHash>
#include <QLayout>
#include <QList>
#include <QPointer>

class TimeSource;

// A vertical stack without spacing whose items can glide to their new places: after
// animateNextChanges(), every change of the stack's geometry within the next moments moves the
// items from where they are drawn to where they belong along the curve (rows that come appear in
// place; rows that go leave at once; an item takes its new size at once and only its position
// glides). Outside such a window, and with motion reduced, changes
// show at once. Every item takes the full width; heights follow heightForWidth.
class AnimatedColumn : public QLayout
{
    Q_OBJECT
public:
    // How long after animateNextChanges() a change still animates: long enough for what one
    // refresh changed to be laid out, which may take a few passes of the event loop.
    static constexpr int armedFor = 200;

    explicit AnimatedColumn(QWidget* parent = nullptr);
    ~AnimatedColumn() override;

    void animateNextChanges(const Motion::Curve& curve);
    [[nodiscard]] bool isAnimating() const { return !m_source.isNull(); }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] int itemHeight(QLayoutItem* item, int width) const;
    [[nodiscard]] QList<QRect> targets(const QRect& rect) const;
    void apply(const QRect& rect);
    void onFrame();
    void stop();

    QList<QLayoutItem*> m_items;
    // Where each item was last placed, and where the running glide started it.
    QHash<QLayoutItem*, QRect> m_shown;
    QHash<QLayoutItem*, QRect> m_from;
    QHash<QLayoutItem*, QRect> m_to;
    Motion::Curve m_curve;
    // Until when (on the time source) a change animates.
    qint64 m_armedUntil = -1;
    qint64 m_start = 0;
    QPointer<TimeSource> m_source;
};
