#pragma once

#include "platform/CancelToken.h"
#include "provider/SSHResult.h"

#include <QCoroTask>
#include <QString>

// How the builder reaches its server: as root, over SSH, with a key pair of the application's
// own.
class SSHRunner
{
public:
    virtual ~SSHRunner() = default;

    // The application's public key in OpenSSH's one-line form, making the key pair first when
    // there is none. Throws when the key cannot be made or read.
    virtual QCoro::Task<QString> publicKey() = 0;

    // Drops every known host key of `address`, so that a new server that reuses an old
    // server's address is accepted on first contact. Never fails.
    virtual void forget(const QString& address) = 0;

    // Runs `command` as root on `address`. Never throws: a time-out, a dropped connection and
    // a cancelled `token` all end as SSHResult::unreachable(), and so does an address that is
    // no plain host name or IP address (it is never handed to ssh). An empty command is not
    // sent, since ssh would open a login shell instead; it ends as failed with no text.
    virtual QCoro::Task<SSHResult> run(QString command, QString address, CancelToken token) = 0;
};
