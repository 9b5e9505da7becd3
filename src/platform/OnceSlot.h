#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

// Bridges callback-style work to one awaited value: the first offer() wins and later ones are
// dropped. Every user pairs the slot with a time-out that offers a value too, so a waiter is
// always resumed. Offers may come from any thread; the waiter is resumed later on the main
// event loop, never inside the callback that offered, so that callback can finish unharmed.
template <typename T> class OnceSlot : public std::enable_shared_from_this<OnceSlot<T>>
{
    struct Private
    {
    };

public:
    explicit OnceSlot(Private) { }

    static std::shared_ptr<OnceSlot> make() { return std::make_shared<OnceSlot>(Private {}); }

    // Returns true when this value is the one the waiter gets.
    bool offer(T value)
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_value) {
                return false;
            }
            m_value.emplace(std::move(value));
            waiter = std::exchange(m_waiter, nullptr);
        }
        if (waiter) {
            resumeLater(waiter);
        }
        return true;
    }

    [[nodiscard]] bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_value.has_value();
    }

    // The awaitable; the slot stays alive while a coroutine waits on it.
    [[nodiscard]] auto wait()
    {
        struct Awaiter
        {
            std::shared_ptr<OnceSlot> slot;
            bool await_ready() const { return slot->isSet(); }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                std::lock_guard lock(slot->m_mutex);
                if (slot->m_value) {
                    return false;
                }
                slot->m_waiter = handle;
                return true;
            }
            T await_resume()
            {
                std::lock_guard lock(slot->m_mutex);
                return *slot->m_value;
            }
        };
        return Awaiter { this->shared_from_this() };
    }

private:
    static void resumeLater(std::coroutine_handle<> handle)
    {
        // Without an application object the process is on its way out: nobody waits any more.
        if (!QCoreApplication::instance()) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};
