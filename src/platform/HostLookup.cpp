#include "platform/HostLookup.h"

#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"

#include <QObject>

#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace {

struct Answer
{
    bool cancelled = false;
    std::optional<QHostAddress> address;
};

std::optional<QHostAddress> lookUp(const QByteArray& host, int family)
{
    addrinfo hints {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &results) != 0 || results == nullptr) {
        return std::nullopt;
    }
    std::optional<QHostAddress> address;
    const QHostAddress parsed(results->ai_addr);
    if (!parsed.isNull()) {
        address = parsed;
    }
    ::freeaddrinfo(results);
    return address;
}

} // namespace

QCoro::Task<std::optional<QHostAddress>> HostLookup::first(QString host, int family, CancelToken token)
{
    token.throwIfCancelled();
    if (host.isEmpty()) {
        co_return std::nullopt;
    }
    auto slot = OnceSlot<Answer>::make();
    // The resolver call blocks for as long as the resolver likes; the thread owns its inputs
    // and the slot, so it may outlive this coroutine and its answer is then dropped.
    std::thread([slot, name = host.toUtf8(), family] { slot->offer(Answer { false, lookUp(name, family) }); }).detach();
    QObject context;
    token.onCancel(&context, [slot] { slot->offer(Answer { true, std::nullopt }); });
    const Answer answer = co_await slot->wait();
    if (answer.cancelled) {
        throw Cancelled();
    }
    co_return answer.address;
}
