#pragma once

#include "platform/UserError.h"

// ssh-keygen ran but did not make the application's key.
class SSHKeyError : public UserError
{
public:
    SSHKeyError()
        : UserError(QStringLiteral("Couldn't create the app's SSH key."))
    {
    }
};
