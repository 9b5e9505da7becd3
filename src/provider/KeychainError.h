#pragma once

#include <exception>

// The keyring refused to store a secret. Carries the keyring library's error code and nothing
// else: no text from outside, and never the secret.
class KeychainError : public std::exception
{
public:
    explicit KeychainError(int code)
        : m_code(code)
    {
    }

    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const char* what() const noexcept override { return "The keyring did not store the secret."; }

private:
    int m_code;
};
