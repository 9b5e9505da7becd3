#include "platform/LiveServices.h"

LiveServices::LiveServices()
    : m_build(BuildInfo::bundled())
    , m_interfaces(QStringLiteral("/"))
{
}
