#pragma once

#include <QtGlobal>

// A loopback port whose handshakes never complete: a listening socket whose accept queue is
// already full, so the kernel drops every further connection request and the client waits,
// as it would for a host that drops packets. Nothing leaves the machine.
class BlackHoleListener
{
public:
    BlackHoleListener();
    ~BlackHoleListener();
    BlackHoleListener(const BlackHoleListener&) = delete;
    BlackHoleListener& operator=(const BlackHoleListener&) = delete;

    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
    bool m_ready = false;
};
