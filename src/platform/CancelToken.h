#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CancelState;

// A copyable handle to one shared "cancelled" flag. The model that starts a task keeps its
// token and cancels it before starting another; every wait primitive (sleep, HTTP, process,
// TCP connect) watches the token and aborts its own work when it fires.
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;
    // Throws Cancelled when the token has been cancelled; steps call it between waits.
    void throwIfCancelled() const;

    // Runs `action` once when the token is cancelled: at once when it already is, otherwise
    // later on `context`'s thread. The connection ends with `context`, so an action never
    // outlives the object it touches.
    QMetaObject::Connection onCancel(const QObject* context, std::function<void()> action) const;

private:
    std::shared_ptr<CancelState> m_state;
};

class CancelState : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
