#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>

#include <optional>

// Name resolution through the system resolver (files, DNS, whatever the system is set up for),
// run on a thread of its own so the event loop never waits on it.
class HostLookup
{
public:
    // The first stream address of `host` in `family` (AF_INET, AF_INET6 or AF_UNSPEC); none when
    // the name does not resolve. There is no time-out beyond the resolver's own; a cancelled
    // token throws Cancelled at once and the lookup's late answer is dropped.
    static QCoro::Task<std::optional<QHostAddress>> first(QString host, int family, CancelToken token = {});
};
