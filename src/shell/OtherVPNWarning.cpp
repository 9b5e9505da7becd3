/*
 * Builds the orange notice about another VPN from that VPN's name and whether the tunnel is
 * switched on. set() rewrites both texts on a card already made, so one card can follow changes in
 * the name or the switch without being rebuilt.
 */
#include "shell/OtherVPNWarning.h"

#include "platform/Brand.h"

OtherVPNWarning::OtherVPNWarning(const QString& name, bool tunnelOn, QWidget* parent)
    : NoticeCard(QStringLiteral("exclamationmark.triangle.fill"), Ink::named(Theme::Named::Orange), titleText(name),
        detailText(name, tunnelOn), nullptr, parent)
{
    setObjectName(QStringLiteral("otherVPNWarning"));
}

QString OtherVPNWarning::titleText(const QString& name)
{
    return name + QStringLiteral(" is in the way");
}

QString OtherVPNWarning::detailText(const QString& name, bool tunnelOn)
{
    // With the tunnel on, the text says the tunnel connects once the other VPN quits; with it off,
    // it asks the user to quit that VPN before switching on.
    if (tunnelOn) {
        return QStringLiteral("Only one VPN can carry your traffic. Quit ") + name + QStringLiteral(" and ")
            + Brand::name + QStringLiteral(" connects.");
    }
    return QStringLiteral("Quit ") + name + QStringLiteral(" before switching ") + Brand::name + QStringLiteral(" on.");
}

void OtherVPNWarning::set(const QString& name, bool tunnelOn)
{
    setTitle(titleText(name));
    setDetail(detailText(name, tunnelOn));
}
