/*
 * Builds the orange WARP warning on NoticeCard: the title and detail come from static text
 * functions, and the card's only action is a small bordered button that runs the turnOff callback
 * it was given.
 */
#include "shell/WarpWarning.h"

#include "platform/Brand.h"
#include "ui/PanelButton.h"

// The detail is chosen from tunnelOn before the base card exists, since the base takes it in its
// constructor.
WarpWarning::WarpWarning(bool tunnelOn, std::function<void()> turnOff, QWidget* parent)
    : NoticeCard(QStringLiteral("exclamationmark.triangle.fill"), Ink::named(Theme::Named::Orange), titleText(),
        detailText(tunnelOn), nullptr, parent)
    , m_turnOff(new PanelButton(
          QStringLiteral("Turn Off WARP"), PanelButton::Style::Bordered, PanelButton::Size::Small, std::move(turnOff)))
{
    setObjectName(QStringLiteral("warpWarning"));
    m_turnOff->setObjectName(QStringLiteral("warpWarning.turnOff"));
    setActions(m_turnOff);
}

QString WarpWarning::titleText()
{
    return QStringLiteral("WARP is blocking ") + Brand::name;
}

QString WarpWarning::detailText(bool tunnelOn)
{
    if (tunnelOn) {
        return QStringLiteral(
            "While Cloudflare WARP is connected, its firewall refuses the connection to your server.");
    }
    return QStringLiteral("Turn Cloudflare WARP off before switching ") + Brand::name + QStringLiteral(" on.");
}

// Only the detail follows the tunnel's state; the title and the button stay as they are.
void WarpWarning::setTunnelOn(bool tunnelOn)
{
    setDetail(detailText(tunnelOn));
}
