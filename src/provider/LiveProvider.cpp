/*
 * Makes both live transports once, when the provider is built. Every Vultr client made here shares
 * the one provider transport.
 */
#include "provider/LiveProvider.h"

#include "platform/LiveServices.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"

#include <chrono>

LiveProvider::LiveProvider(LiveServices& live)
    : m_live(live)
    , m_providerTransport(std::make_shared<URLSessionTransport>())
    , m_counterTransport(std::make_shared<URLSessionTransport>(std::chrono::seconds(30)))
{
}

std::shared_ptr<Vultr> LiveProvider::vultr(QString apiKey) const
{
    // Each call makes a new client.
    return std::make_shared<Vultr>(
        std::move(apiKey), Vultr::defaultBase(m_live.build()), m_providerTransport, m_live.clock());
}
