#pragma once

#include <QString>

// A text from outside (a server's name, another VPN's name) made safe for a menu item's title,
// where "&" would otherwise mark the next letter as the item's shortcut and vanish.
[[nodiscard]] inline QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
