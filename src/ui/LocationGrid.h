#pragma once

#include "provider/Region.h"
#include "ui/RefreshLater.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class LocationChip;
class QGridLayout;
class ServerBuilder;

// The picker of the server's location on the set-up page: two columns of chips, one per location
// the builder ranked, in its order, 8 pixels apart. The chip of the location being confirmed is
// marked (the one given, and then the confirm screen's whenever the builder shows one); clicking
// another chip makes it the one (ServerBuilder::choose), clicking the marked one does nothing. The grid follows the
// builder's ranking, fastest location and connect times as they change; chips are kept across changes, so hover and
// focus stay where they are.
class LocationGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int spacing = 8;

    // `builder` must outlive the grid.
    LocationGrid(ServerBuilder& builder, const Region& current, QWidget* parent = nullptr);

    [[nodiscard]] const Region& current() const { return m_current; }
    void setCurrent(const Region& current);

    // The marking's blue (sRGB 47, 124, 255).
    [[nodiscard]] static QColor blue();
    // The colour of the bolt and "Fastest": a light teal on dark panels, a deeper one on light.
    [[nodiscard]] static QColor badgeColour(bool dark);
    // The connect time as the chip shows it: whole milliseconds, halves away from zero, and
    // " ms"; "–" when there is no measurement or it is not a finite number.
    [[nodiscard]] static QString latencyText(const Latencies& latencies, const QString& id);

    // The chips in the grid's order: row by row, left to right.
    [[nodiscard]] QList<LocationChip*> chips() const;
    [[nodiscard]] LocationChip* chip(const QString& id) const;
    [[nodiscard]] int rowCount() const;

    // Reads the builder now instead of with the next pass of the event loop.
    void refresh();

private:
    void scheduleRefresh();
    void chipClicked(LocationChip* chip);

    ServerBuilder& m_builder;
    Region m_current;
    QGridLayout* m_grid;
    QList<QPointer<LocationChip>> m_order;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
};
