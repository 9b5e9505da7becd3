#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// The rule of every struct of collaborator closures (MacHandoffFlow::Hooks, WiFiLogin::Links and those
// to come): a closure left unset is never called. It does nothing and answers the empty value
// of its result: false, none, zero, an empty text.
//
//     if (callIfSet(m_hooks.busy)) { ... }          // unset: false
//     const auto address = callIfSet(m_hooks.ownServerAddress); // unset: none
//     callIfSet(m_links.tunnelSwitched, on);          // unset: nothing happens
//
// A closure whose empty answer would be wrong is checked where it is called instead: one that
// returns a task (awaiting an empty task never ends), or one whose silence would pass for
// success.
template <typename R, typename... Params, typename... Args>
R callIfSet(const std::function<R(Params...)>& hook, Args&&... args)
{
    if constexpr (std::is_void_v<R>) {
        if (hook) {
            hook(std::forward<Args>(args)...);
        }
    } else {
        return hook ? hook(std::forward<Args>(args)...) : R {};
    }
}
