/*
 * Builds the live services: the bundled build identity by default, or a given one, with the
 * interface table read from the root folder "/".
 */
#include "platform/LiveServices.h"

LiveServices::LiveServices()
    : LiveServices(BuildInfo::bundled())
{
}

LiveServices::LiveServices(BuildInfo build)
    : m_build(std::move(build))
    , m_interfaces(QStringLiteral("/"))
{
}
