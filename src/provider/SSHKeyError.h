#pragma once

#include <exception>

// ssh-keygen ran but did not make the application's key.
class SSHKeyError : public std::exception
{
public:
    [[nodiscard]] const char* what() const noexcept override { return "Couldn't create the app's SSH key."; }
};
