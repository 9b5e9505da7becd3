#pragma once

#include <QObject>

#include <functional>

// One refresh on the next turn of the event loop for any number of change notices in this one:
// a view that observes several models reads them once after they all changed. The owner holds
// this as a member, so the scheduled call never outlives either.
class RefreshLater
{
public:
    RefreshLater(QObject* owner, std::function<void()> refresh);

    // Asks for the refresh; asking again before it ran changes nothing.
    void schedule();
    // A refresh ran now: the one asked for is no longer needed.
    void cancel() { m_pending = false; }

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    bool m_pending = false;
};
