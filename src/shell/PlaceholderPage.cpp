/*
 * Shows the brand name, a divider, a "Status" header and one line that names the tunnel model's
 * current phase. The line is filled at construction and rewritten each time the model announces a
 * phase change.
 */
#include "shell/PlaceholderPage.h"

#include "platform/Brand.h"
#include "tunnel/TunnelModel.h"
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// Turns each phase kind into its label; only the VPN block and the failure use the phase's own
// text, the VPN block after a fixed prefix. A kind outside the switch falls through to an empty
// string.
QString describe(const Phase& phase)
{
    switch (phase.kind()) {
    case Phase::Kind::Connected:
        return QStringLiteral("Connected");
    case Phase::Kind::BlockedByVPN:
        return QStringLiteral("Blocked by ") + phase.text();
    case Phase::Kind::Failed:
        return phase.text();
    case Phase::Kind::NeedsProfile:
        return QStringLiteral("Not set up");
    case Phase::Kind::Off:
        return QStringLiteral("Off");
    case Phase::Kind::Starting:
        return QStringLiteral("Connecting…");
    case Phase::Kind::Reconnecting:
        return QStringLiteral("Reconnecting…");
    case Phase::Kind::BlockedByWarp:
        return QStringLiteral("Blocked by WARP");
    case Phase::Kind::TurnedOff:
        return QStringLiteral("Turned Off");
    }
    return {};
}

} // namespace

PlaceholderPage::PlaceholderPage(TunnelModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(6);
    auto* title = new PlainLabel(Brand::name, this);
    title->setObjectName(QStringLiteral("header.title"));
    title->setTextStyle(13, QFont::Bold);
    layout->addWidget(title);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setEnabled(false);
    layout->addWidget(divider);
    layout->addWidget(new SectionHeader(QStringLiteral("Status"), this));
    m_state = new PlainLabel(QString(), this);
    m_state->setObjectName(QStringLiteral("statusRow.title"));
    layout->addWidget(m_state);
    connect(&m_model, &TunnelModel::phaseChanged, this, &PlaceholderPage::refresh);
    // Runs once here because the connection only reacts to later changes; without it the status
    // line would stay blank until the phase first changed.
    refresh();
}

void PlaceholderPage::refresh()
{
    m_state->setText(describe(m_model.phase()));
}
