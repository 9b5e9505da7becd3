/*
 * Each accepted socket gathers its request in a dynamic property until the blank line that ends
 * the headers. serve() then writes the response head and, unless silent, starts a timer owned by
 * the socket that writes bytesPerTick bytes on every tick. m_open follows the live connections,
 * while m_requests and m_sent only ever grow.
 */
#include "fakes/TricklingServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

TricklingServer::TricklingServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections, so all pending ones are
        // taken.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_open;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
            // The request is read up to its blank line; the body, if any, is ignored.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Once answered, further input is read and dropped so that it does not pile up.
                if (socket->property("answered").toBool()) {
                    socket->readAll();
                    return;
                }
                // The head may arrive in several pieces, so the pieces are joined across readyRead
                // signals.
                QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                if (request.contains("\r\n\r\n")) {
                    socket->setProperty("answered", true);
                    serve(socket);
                }
            });
        }
    });
    // Port 0 lets the system pick a free port; url() reads back the one it chose.
    m_server.listen(QHostAddress::LocalHost);
}

QUrl TricklingServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void TricklingServer::serve(QTcpSocket* socket)
{
    ++m_requests;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (m_options.announced) {
        head += "Content-Length: " + QByteArray::number(*m_options.announced) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (m_options.silent) {
        return;
    }
    // Parented to the socket, so the timer and its ticks end when the socket is deleted after
    // disconnecting.
    auto* timer = new QTimer(socket);
    timer->setInterval(m_options.tick);
    connect(timer, &QTimer::timeout, socket, [this, socket] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Never far ahead of the reader: what the kernel would not take waits here.
        if (socket->bytesToWrite() > 4 * m_options.bytesPerTick) {
            return;
        }
        socket->write(QByteArray(m_options.bytesPerTick, '<'));
        m_sent += m_options.bytesPerTick;
    });
    timer->start();
}
