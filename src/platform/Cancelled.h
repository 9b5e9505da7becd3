#pragma once

#include <exception>

// The one error that means "the caller gave up". Work that ends because a CancelToken was
// cancelled throws this and nothing else; a time-out is a different outcome and must never
// surface as Cancelled.
class Cancelled : public std::exception
{
public:
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};
