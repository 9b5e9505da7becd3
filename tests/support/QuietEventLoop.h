#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

// An application object that can run its event loop until it has been quiet for a moment,
// for the end of a test program. Coroutines that a finished test told to stop (a cancelled
// sleep, a time limit's sleeper, a wait that lost its race), or left waiting on a peer that has
// gone, may still have their resumption queued (or about to be, from a network thread) when the
// program is done. Running the loop lets them end and free their frames instead of being torn
// down half-way with the application.
template <typename Base> class QuietEventLoop : public Base
{
public:
    using Base::Base;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool bookkeeping
            = type == QEvent::ChildAdded || type == QEvent::ChildRemoved || type == QEvent::ChildPolished;
        if (receiver != m_pacer.load(std::memory_order_relaxed) && !bookkeeping) {
            m_delivered.fetch_add(1, std::memory_order_relaxed);
        }
        return Base::notify(receiver, event);
    }

    // Runs the loop until no event came for `quietMs`; gives up after `limitMs`, in case
    // something keeps it busy for good.
    void drain(int quietMs = 200, qint64 limitMs = 10000)
    {
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < limitMs) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const quint64 before = m_delivered.load(std::memory_order_relaxed);
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            m_pacer = &timer;
            timer.start(quietMs);
            loop.exec();
            m_pacer = nullptr;
            if (m_delivered.load(std::memory_order_relaxed) == before) {
                break;
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::atomic<quint64> m_delivered { 0 };
    // The drain's own timer, whose events do not count.
    std::atomic<QObject*> m_pacer { nullptr };
};
