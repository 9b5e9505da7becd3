#include "tunnel/SilentServerNotice.h"

namespace SilentServerNotice {

QString key(const QString& server, int port)
{
    return server + QLatin1Char(':') + QString::number(port);
}

bool showsAtLaunch(const std::optional<QString>& stoppedFor, const std::optional<QString>& serverKey, bool isOn)
{
    return !isOn && stoppedFor && serverKey && *stoppedFor == *serverKey;
}

} // namespace SilentServerNotice
