#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <memory>

class QTcpServer;
class QTcpSocket;

// A raw TCP peer that answers every connection with one script: it records the bytes the client
// sends and, once the client's request head is complete (an empty line), sends its reply and then
// closes, stays silent, or keeps the connection open. Listens on loopback, or adopts a listening
// socket made elsewhere (inside a network namespace).
class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    enum class Script {
        // Send the reply after the request, then close.
        ReplyAndClose,
        // Send the reply after the request and keep the connection open.
        ReplyAndHold,
        // Accept and never send anything.
        Silent,
    };

    explicit ScriptedPeer(QByteArray reply, Script script = Script::ReplyAndClose, QObject* parent = nullptr);
    // Adopts `listeningDescriptor` (already bound and listening) instead of listening on loopback.
    ScriptedPeer(int listeningDescriptor, QByteArray reply, Script script, QObject* parent = nullptr);
    ~ScriptedPeer() override;

    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] int connections() const { return static_cast<int>(m_received.size()); }
    // What the client sent on connection `index` so far.
    [[nodiscard]] QByteArray received(int index) const { return m_received.value(index); }
    // Where connection `index` came from.
    [[nodiscard]] QHostAddress client(int index) const { return m_clients.value(index); }

Q_SIGNALS:
    void connected();

private:
    void accept();

    QByteArray m_reply;
    Script m_script;
    QTcpServer* m_server;
    QList<QByteArray> m_received;
    QList<QHostAddress> m_clients;
};
