#pragma once

#include "platform/UserError.h"

// The keyring refused to store a secret. Carries the keyring library's error code and a fixed
// text for the user, nothing else: no text from outside, and never the secret.
class KeychainError : public UserError
{
public:
    explicit KeychainError(int code)
        : UserError(
            QStringLiteral("The keyring didn't save your API key. Unlock the keyring when it asks, then try again."))
        , m_code(code)
    {
    }

    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
};
