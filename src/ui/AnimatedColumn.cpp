/*
 * Lays out its items top to bottom at full width and, once armed by animateNextChanges(), glides
 * them from where they are drawn to their new places. setGeometry() computes the targets, decides
 * whether a glide starts and stores the targets in m_to. apply() places every item between m_from
 * and m_to at the curve's progress and records the result in m_shown. While gliding, the layout
 * holds frames on the shared TimeSource and onFrame() re-applies on each frame; stop() is the one
 * place that releases that hold.
 */
#include "ui/AnimatedColumn.h"

#include "ui/TimeSource.h"

#include <QWidget>

namespace {

// Only the position glides: an item always has its new size, so its content is never squeezed.
QRect between(const QRect& from, const QRect& to, qreal t)
{
    // Example: from y 10 to y 50 at t 0.25 gives 10 + 40 × 0.25 = 20; x, width and height come
    // from the target.
    const int y = static_cast<int>(std::lround(from.y() + (to.y() - from.y()) * t));
    return { to.x(), y, to.width(), to.height() };
}

} // namespace

AnimatedColumn::AnimatedColumn(QWidget* parent)
    : QLayout(parent)
{
    // No margins or spacing by default; heightForWidth() and targets() still subtract any margins
    // set later, and no spacing is ever added between items.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnimatedColumn::~AnimatedColumn()
{
    // Releases the frame hold first, then deletes the items, which the layout owns.
    stop();
    qDeleteAll(m_items);
}

void AnimatedColumn::animateNextChanges(const Motion::Curve& curve)
{
    // With motion reduced nothing is armed, so the next changes show at once.
    if (Motion::reduced()) {
        return;
    }
    m_curve = curve;
    m_armedUntil = TimeSource::shared().now() + armedFor;
}

void AnimatedColumn::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* AnimatedColumn::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AnimatedColumn::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    // The taken item passes to the caller; its entries leave the maps so no stale pointer is
    // placed later.
    m_shown.remove(item);
    m_from.remove(item);
    m_to.remove(item);
    invalidate();
    return item;
}

int AnimatedColumn::itemHeight(QLayoutItem* item, int width) const
{
    if (item->hasHeightForWidth()) {
        return item->heightForWidth(width);
    }
    return item->sizeHint().height();
}

QSize AnimatedColumn::sizeHint() const
{
    int width = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            width = std::max(width, item->sizeHint().width());
        }
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return { width, heightForWidth(width) };
}

QSize AnimatedColumn::minimumSize() const
{
    // Without a width to wrap at, as a box layout does: the items' own minimum heights. The
    // height an item needs at a given width comes from heightForWidth().
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            const QSize least = item->minimumSize();
            width = std::max(width, least.width());
            height += least.height();
        }
    }
    const QMargins m = contentsMargins();
    return { width + m.left() + m.right(), height + m.top() + m.bottom() };
}

int AnimatedColumn::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    int height = m.top() + m.bottom();
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            // Example: width 300 with no margins and items 40 and 60 high gives 100; empty items
            // add nothing.
            height += itemHeight(item, inner);
        }
    }
    return height;
}

QList<QRect> AnimatedColumn::targets(const QRect& rect) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QRect> out;
    int y = inner.top();
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            // Empty items get a null rect so the list stays index-aligned with m_items.
            out.append(QRect());
            continue;
        }
        const int height = itemHeight(item, inner.width());
        out.append(QRect(inner.left(), y, inner.width(), height));
        y += height;
    }
    return out;
}

void AnimatedColumn::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> next = targets(rect);
    bool changed = false;
    for (int i = 0; i < m_items.size(); ++i) {
        // Only a non-empty item whose target differs from the stored one counts as a change, so a
        // geometry pass that moves nothing starts no glide.
        if (!next[i].isNull() && m_to.value(m_items[i]) != next[i]) {
            changed = true;
        }
    }
    // A negative m_armedUntil means animateNextChanges() has not armed the layout yet.
    const bool armed = m_armedUntil >= 0 && TimeSource::shared().now() <= m_armedUntil;
    if (changed && armed && !Motion::reduced()) {
        // Start (or restart) the glide from where the items are drawn now.
        m_from.clear();
        for (QLayoutItem* item : std::as_const(m_items)) {
            // Items not drawn before, such as new rows, get no start and appear at their target.
            if (!item->isEmpty() && m_shown.contains(item)) {
                m_from.insert(item, m_shown.value(item));
            }
        }
        // Ending the old glide first keeps one connection and one frame hold at a time.
        stop();
        m_source = &TimeSource::shared();
        m_start = m_source->now();
        connect(m_source, &TimeSource::frame, this, &AnimatedColumn::onFrame);
        m_source->holdFrames();
    }
    m_to.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        if (!next[i].isNull()) {
            m_to.insert(m_items[i], next[i]);
        }
    }
    apply(rect);
}

void AnimatedColumn::apply(const QRect&)
{
    // Without a running glide t is 1, so every item sits at its target.
    const qreal t = m_source ? m_curve.at(m_source->now() - m_start) : 1.0;
    m_shown.clear();
    for (QLayoutItem* item : std::as_const(m_items)) {
        if (item->isEmpty()) {
            continue;
        }
        const QRect to = m_to.value(item);
        const auto from = m_from.constFind(item);
        const QRect shown = (m_source && from != m_from.constEnd()) ? between(*from, to, t) : to;
        item->setGeometry(shown);
        m_shown.insert(item, shown);
    }
}

void AnimatedColumn::onFrame()
{
    if (!m_source) {
        return;
    }
    if (m_curve.done(m_source->now() - m_start)) {
        // Stopping before the last apply() makes t 1, and clearing m_from puts the items exactly
        // on target.
        stop();
        m_from.clear();
    }
    apply(geometry());
}

void AnimatedColumn::stop()
{
    if (!m_source) {
        return;
    }
    disconnect(m_source, &TimeSource::frame, this, &AnimatedColumn::onFrame);
    m_source->releaseFrames();
    m_source.clear();
}
