/*
 * Accepts TCP connections and, per connection, appends every byte read to its own buffer; once the
 * buffer holds the blank line ending a request head, the fixed reply is written once, and with
 * ReplyAndClose the socket is then closed. Buffers and client addresses are appended together, so
 * one index refers to the same connection in both lists. Sockets delete themselves when they
 * disconnect, while the recorded bytes and addresses stay.
 */
#include "fakes/ScriptedPeer.h"

#include <QTcpServer>
#include <QTcpSocket>

ScriptedPeer::ScriptedPeer(QByteArray reply, Script script, QObject* parent)
    : QObject(parent)
    , m_reply(std::move(reply))
    , m_script(script)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
    // Port 0 lets the system pick a free port; port() reports it.
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedPeer::ScriptedPeer(int listeningDescriptor, QByteArray reply, Script script, QObject* parent)
    : QObject(parent)
    , m_reply(std::move(reply))
    , m_script(script)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
    // The descriptor is handed to the server, which accepts connections on it from then on.
    m_server->setSocketDescriptor(listeningDescriptor);
}

ScriptedPeer::~ScriptedPeer() = default;

bool ScriptedPeer::isListening() const
{
    return m_server->isListening();
}

quint16 ScriptedPeer::port() const
{
    return m_server->serverPort();
}

void ScriptedPeer::accept()
{
    // Every pending connection is taken, since one signal can stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const auto index = m_received.size();
        m_received.append(QByteArray());
        m_clients.append(socket->peerAddress());
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // index is captured by value, so each socket keeps writing to its own buffer; answered is
        // per connection thanks to the mutable lambda.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index, answered = false]() mutable {
            m_received[index].append(socket->readAll());
            // The search covers the whole buffer, so a head split across several reads is still
            // found.
            if (answered || m_script == Script::Silent || !m_received[index].contains("\r\n\r\n")) {
                return;
            }
            answered = true;
            socket->write(m_reply);
            if (m_script == Script::ReplyAndClose) {
                socket->disconnectFromHost();
            }
        });
        // The signal is emitted after the connection's buffer and handlers exist, so a slot can
        // read received() for it.
        Q_EMIT connected();
    }
}
