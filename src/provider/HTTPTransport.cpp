/*
 * Gives Request and Response one case-insensitive header lookup, and gives Failure its retry test
 * and one fixed message per kind.
 */
#include "provider/HTTPTransport.h"

namespace {

// Scans in list order, so the first pair wins when a name repeats. An absent name and a header
// sent empty both give an empty array.
QByteArray findHeader(const HTTPTransport::Headers& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

} // namespace

QByteArray HTTPTransport::Request::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

QByteArray HTTPTransport::Response::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

bool HTTPTransport::Failure::neverReachedServer() const
{
    switch (m_kind) {
    case cannotConnectToHost:
    case cannotFindHost:
    case dnsLookupFailed:
    case notConnectedToInternet:
        return true;
    // These may have reached the server, so they fall through to false.
    case timedOut:
    case badServerResponse:
    case other:
        break;
    }
    return false;
}

const char* HTTPTransport::Failure::what() const noexcept
{
    switch (m_kind) {
    case cannotConnectToHost:
        return "cannot connect to host";
    case cannotFindHost:
        return "cannot find host";
    case dnsLookupFailed:
        return "DNS lookup failed";
    case notConnectedToInternet:
        return "not connected to the internet";
    case timedOut:
        return "timed out";
    case badServerResponse:
        return "bad server response";
    // Other, or any value outside the enum, gets the generic text.
    case other:
        break;
    }
    return "network failure";
}
