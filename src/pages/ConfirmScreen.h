#pragma once

#include "provider/Region.h"

#include <QWidget>

class LocationGrid;
class PanelButton;
class PlainLabel;
class ServerBuilder;
class WidgetFade;

// The set-up page's location choice: the location grid, the line about the chosen location and
// its price (and, for a replacement, what becomes of the old server), and the build button.
class ConfirmScreen : public QWidget
{
    Q_OBJECT
public:
    ConfirmScreen(ServerBuilder& builder, const Region& region, QWidget* parent = nullptr);

    // Shows the builder's state for the confirm screen of `region`.
    void refresh(const Region& region);

private:
    ServerBuilder& m_builder;
    Region m_region;
    LocationGrid* m_grid;
    PlainLabel* m_line;
    WidgetFade* m_lineFade;
    PlainLabel* m_paused;
    PanelButton* m_build;
};
