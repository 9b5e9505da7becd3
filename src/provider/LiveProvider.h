#pragma once

#include "provider/HTTPTransport.h"

#include <QString>

#include <memory>

class LiveServices;
class Vultr;

// The real world of the provider layer, built in this one place on top of the platform's live
// services: the transports of the provider's API and of the usage counter, and the live client of
// the provider's API. The application's composition point makes one beside its LiveServices;
// nothing else makes a live transport or client.
class LiveProvider
{
public:
    // `live` must outlive this and every client made here.
    explicit LiveProvider(LiveServices& live);

    // Every call to the provider's API: no limit on a whole transfer, only each request's idle
    // time-out.
    [[nodiscard]] std::shared_ptr<HTTPTransport> providerTransport() const { return m_providerTransport; }
    // The usage counter's: a transfer may take at most 30 s.
    [[nodiscard]] std::shared_ptr<HTTPTransport> counterTransport() const { return m_counterTransport; }

    // A client of the provider's API with `apiKey`: the build's API root, the provider transport
    // and the live clock.
    [[nodiscard]] std::shared_ptr<Vultr> vultr(QString apiKey) const;

private:
    LiveServices& m_live;
    std::shared_ptr<HTTPTransport> m_providerTransport;
    std::shared_ptr<HTTPTransport> m_counterTransport;
};
