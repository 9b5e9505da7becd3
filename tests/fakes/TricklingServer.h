#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <optional>

class QTcpSocket;

// An HTTP server on a loopback port that answers every request with 200 and then sends its body
// a little at a time: `bytesPerTick` bytes every `tick`, without end, for as long as the client
// stays. A transfer that only limits the time between bytes never ends against it.
class TricklingServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Announced as the body's length; none announces nothing (the body ends with the
        // connection). Sending goes on past it all the same.
        std::optional<qint64> announced;
        std::chrono::milliseconds tick { 5 };
        qint64 bytesPerTick = 1;
        // Send the status line and headers and then nothing at all.
        bool silent = false;
    };

    explicit TricklingServer(Options options, QObject* parent = nullptr);

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] QUrl url(const QString& path) const;

    // Requests answered so far.
    [[nodiscard]] int requests() const { return m_requests; }
    // Connections still open.
    [[nodiscard]] int open() const { return m_open; }
    // Body bytes written so far, over every connection.
    [[nodiscard]] qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket* socket);

    Options m_options;
    QTcpServer m_server;
    int m_requests = 0;
    int m_open = 0;
    qint64 m_sent = 0;
};
