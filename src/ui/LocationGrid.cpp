/*
 * Keeps a two-column grid of location chips in step with the server builder. Each builder change
 * asks m_refreshLater to schedule a refresh. A refresh reads the ranked regions, latencies and
 * fastest id, reuses chips whose region is unchanged, makes new chips for the rest and deletes the
 * chips no longer listed. The layout is rebuilt only when the list of chip pointers differs. Chips
 * are held by QPointer, so lookups skip any that have been deleted.
 */
#include "ui/LocationGrid.h"

#include "builder/ServerBuilder.h"
#include "ui/LocationChip.h"

#include <QGridLayout>
#include <QTimer>

#include <cmath>

LocationGrid::LocationGrid(ServerBuilder& builder, const Region& current, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_current(current)
    , m_grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("locationGrid"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(spacing);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    connect(&m_builder, &ServerBuilder::changed, this, &LocationGrid::scheduleRefresh);
    // The first refresh runs at once, so the chips exist when the constructor returns.
    refresh();
}

void LocationGrid::setCurrent(const Region& current)
{
    // An equal region returns early; otherwise every live chip is re-marked, which animates by
    // default.
    if (current == m_current) {
        return;
    }
    m_current = current;
    for (const auto& chip : std::as_const(m_order)) {
        if (chip) {
            chip->setCurrent(chip->region() == m_current);
        }
    }
}

QColor LocationGrid::blue()
{
    static const QColor colour(47, 124, 255);
    return colour;
}

QColor LocationGrid::badgeColour(bool dark)
{
    return dark ? QColor::fromRgbF(54 / 255.0f, 224 / 255.0f, 192 / 255.0f) : QColor::fromRgbF(0.0f, 0.55f, 0.45f);
}

QString LocationGrid::latencyText(const Latencies& latencies, const QString& id)
{
    const auto found = latencies.constFind(id);
    // A missing id, NaN or infinity shows an en dash; 41.6 becomes "42 ms".
    if (found == latencies.constEnd() || !std::isfinite(*found)) {
        return QStringLiteral("\u2013");
    }
    return QString::number(static_cast<qint64>(std::round(*found))) + QStringLiteral(" ms");
}

QList<LocationChip*> LocationGrid::chips() const
{
    QList<LocationChip*> out;
    for (const auto& chip : m_order) {
        if (chip) {
            out.append(chip);
        }
    }
    return out;
}

LocationChip* LocationGrid::chip(const QString& id) const
{
    for (const auto& chip : m_order) {
        if (chip && chip->region().id == id) {
            return chip;
        }
    }
    return nullptr;
}

int LocationGrid::rowCount() const
{
    // Rounds up, so 5 chips need 3 rows.
    return static_cast<int>((m_order.size() + 1) / 2);
}

void LocationGrid::scheduleRefresh()
{
    m_refreshLater.schedule();
}

void LocationGrid::refresh()
{
    // Refreshing now makes any scheduled refresh redundant, so that one is cancelled.
    m_refreshLater.cancel();
    // The marking follows the confirm screen whenever the builder shows one.
    if (const std::optional<SetupScreen>& screen = m_builder.screen(); screen && screen->region()) {
        m_current = *screen->region();
    }
    const QList<Region> ranked = m_builder.rankedRegions();
    const Latencies& latencies = m_builder.latencies();
    const std::optional<QString>& fastest = m_builder.fastestID();

    QList<QPointer<LocationChip>> order;
    for (const Region& region : ranked) {
        LocationChip* made = chip(region.id);
        // A chip whose region differs from the listed one is replaced rather than updated, because
        // a chip's region is fixed when it is built.
        const bool fresh = !made || made->region() != region;
        if (fresh) {
            delete made;
            made = new LocationChip(region, this);
            // The connection has the chip as its sender, so it ends when the chip is deleted.
            connect(made, &QAbstractButton::clicked, this, [this, made] { chipClicked(made); });
        }
        made->setLatencyText(latencyText(latencies, region.id));
        made->setFastest(fastest && *fastest == region.id);
        // A chip that just came shows its marking at once; only a moving marking glides.
        made->setCurrent(region == m_current, !fresh);
        order.append(made);
    }
    for (const auto& old : std::as_const(m_order)) {
        if (old && !order.contains(old)) {
            delete old;
        }
    }

    // Comparing the pointer lists catches reordering, additions and removals; a change to latency
    // or marking alone leaves the layout as it is.
    const bool moved = order != m_order;
    m_order = order;
    if (!moved) {
        return;
    }
    for (const auto& chip : std::as_const(m_order)) {
        m_grid->removeWidget(chip);
    }
    // Two to a row; an odd last chip keeps one column's width beside an empty cell.
    for (int i = 0; i < m_order.size(); ++i) {
        // Chip 3 goes to row 1, column 1, and chip 4 to row 2, column 0.
        m_grid->addWidget(m_order[i], i / 2, i % 2);
    }
    updateGeometry();
}

void LocationGrid::chipClicked(LocationChip* chip)
{
    // Clicking the marked chip does nothing. Any other click only calls choose; the marking itself
    // changes only through setCurrent or refresh.
    if (chip->region() == m_current) {
        return;
    }
    m_builder.choose(chip->region());
}
