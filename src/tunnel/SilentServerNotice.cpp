/*
 * Small helpers for the silent-server turn-off: they build the notification title and the server
 * key and decide whether a stored marker still applies.
 */
#include "tunnel/SilentServerNotice.h"

#include "platform/Brand.h"
#include "platform/BuildInfo.h"

namespace SilentServerNotice {

QString notificationTitle()
{
    return Brand::name + QStringLiteral(" turned off");
}

QString outsideHost(const BuildInfo& info)
{
    return info.outsideHost;
}

QString key(const QString& server, int port)
{
    return server + QLatin1Char(':') + QString::number(port);
}

bool showsAtLaunch(const std::optional<QString>& stoppedFor, const std::optional<QString>& serverKey, bool isOn)
{
    return !isOn && stoppedFor && serverKey && *stoppedFor == *serverKey;
}

bool counts(bool building, bool wifiLoginShowing)
{
    return !building && !wifiLoginShowing;
}

} // namespace SilentServerNotice
