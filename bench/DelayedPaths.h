#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

// Network paths with a chosen round trip each, for measuring probes against: this kernel has no
// netem, so the delay is added in user space. Three network namespaces of their own:
//
//   client  c0 10.98.0.1 ── r0 [router] r1 ── s0 10.97.0.2  server
//                               │                      10.99.0.1 … 10.99.0.N on lo, a listener on :443
//                          dl0 (tun) ⇄ the delay line
//
// The router sends every packet between client and server into a tun device; a thread reads it
// there, holds it for half the destination's (or source's) round trip and writes it back, and a
// policy rule forwards what comes out of the tun device on to its side. The calling thread joins
// the client namespace, so the sockets it opens afterwards see these paths and nothing else.
// Needs root and iproute2.
class DelayedPaths
{
public:
    // One peer address per round trip, in the order given.
    explicit DelayedPaths(QList<std::chrono::microseconds> roundTrips);
    ~DelayedPaths();
    DelayedPaths(const DelayedPaths&) = delete;
    DelayedPaths& operator=(const DelayedPaths&) = delete;

    // Empty when everything is in place; else what failed.
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] static QHostAddress peer(int index);

private:
    bool ip(const QStringList& args);
    bool step(const QString& what, bool done);
    void delayLine();
    void acceptLoop();

    QString m_prefix;
    QString m_error;
    QList<std::chrono::microseconds> m_roundTrips;
    int m_home = -1;
    int m_tun = -1;
    int m_listener = -1;
    int m_wake[2] { -1, -1 };
    std::atomic<bool> m_running { false };
    std::thread m_delayThread;
    std::thread m_acceptThread;
};
