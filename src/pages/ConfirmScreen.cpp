/*
 * Builds the confirm screen for one region and keeps it in step with the builder through refresh,
 * which callers give the current region. The line comes from SetupView::confirmLine, which takes
 * the region, whether a server is being replaced, whether the old one is kept, and the price. The
 * build button and the Cancel link call straight into the builder.
 */
#include "pages/ConfirmScreen.h"

#include "builder/ServerBuilder.h"
#include "pages/LinkButton.h"
#include "pages/SetupView.h"
#include "ui/LocationGrid.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/WidgetFade.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ConfirmScreen::ConfirmScreen(ServerBuilder& builder, const Region& region, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_region(region)
{
    setObjectName(QStringLiteral("setup.confirm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_grid = new LocationGrid(builder, region);
    m_grid->setObjectName(QStringLiteral("confirm.grid"));
    column->addWidget(m_grid);

    m_line = new PlainLabel;
    m_line->setObjectName(QStringLiteral("confirm.line"));
    m_line->setTextStyle(11);
    m_line->setInk(Ink::secondary());
    m_lineFade = new WidgetFade(m_line);
    column->addWidget(m_line);

    m_paused = new PlainLabel(ServerBuilder::tunnelPausedNote());
    m_paused->setObjectName(QStringLiteral("confirm.paused"));
    m_paused->setTextStyle(11);
    m_paused->setInk(Ink::secondary());
    column->addWidget(m_paused);

    m_build = new PanelButton(QStringLiteral("Build My Server"), PanelButton::Style::Prominent,
        PanelButton::Size::Large, [this] { m_builder.build(); });
    m_build->setObjectName(QStringLiteral("confirm.build"));
    m_build->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_build);

    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    auto* cancel = new LinkButton(QStringLiteral("Cancel"), 11, [this] { m_builder.close(); });
    cancel->setObjectName(QStringLiteral("confirm.cancel"));
    cancelRow->addWidget(cancel);
    column->addLayout(cancelRow);

    // The line is set before the first refresh. That refresh finds the text unchanged and the
    // region unmoved, so nothing fades on construction.
    m_line->setText(SetupView::confirmLine(
        region, builder.replacing().has_value(), builder.replacingKept(), builder.price(region)));
    refresh(region);
}

void ConfirmScreen::refresh(const Region& region)
{
    // moved compares region ids before m_region is overwritten.
    const bool moved = region.id != m_region.id;
    m_region = region;
    // The grid is told only when its selection differs from the given region.
    if (m_grid->current().id != region.id) {
        m_grid->setCurrent(region);
    }
    const bool replacing = m_builder.replacing().has_value();
    const QString line = SetupView::confirmLine(region, replacing, m_builder.replacingKept(), m_builder.price(region));
    if (line != m_line->text()) {
        m_line->setText(line);
        // Only a change of region fades the new line in. A new price or replacement state for the
        // same region swaps the text without animation.
        if (moved) {
            // The new line fades in where the old one stood.
            m_lineFade->run(0, 1, Motion::easeInOut(250));
        }
    }
    m_paused->setVisible(m_builder.tunnelPaused());
    // The label depends on whether a server is being replaced, and the accessible name follows it.
    // updateGeometry lets the layout re-measure the new text.
    m_build->setText(replacing ? QStringLiteral("Replace Server") : QStringLiteral("Build My Server"));
    m_build->setAccessibleName(m_build->text());
    m_build->updateGeometry();
}
