#include "tunnel/OtherVPN.h"

const QString OtherVPN::ownAddress = QStringLiteral("172.19.0.1");

QString OtherVPN::displayName() const
{
    return name.value_or(QStringLiteral("Another VPN"));
}
