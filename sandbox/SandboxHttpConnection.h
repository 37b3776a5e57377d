#pragma once

#include "sandbox/HttpMessage.h"

#include <functional>

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client connection of the sandbox's HTTP/1.1 server: reads requests (Content-Length or
// chunked bodies, keep-alive, pipelining), asks the handler for each answer and writes it, or
// holds it back / resets the connection when the answer says so. Deletes itself when the
// connection ends; owns its socket.
class SandboxHttpConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SandboxHttpConnection)

public:
    using Handler = std::function<SandboxHttpResponse(const SandboxHttpRequest &)>;

    SandboxHttpConnection(QTcpSocket *socket, Handler handler, QObject *parent = nullptr);

    // Ends the connection at once (server shutdown).
    void abort();

private:
    enum class Parse { Incomplete, Complete, Bad, TooLarge };

    void handleReadyRead();
    void processBuffer();
    Parse parseRequest(SandboxHttpRequest *request, bool *keepAlive);
    void send(const SandboxHttpResponse &response, bool keepAlive);
    void sendError(int status);
    void resetConnection();
    void close();
    void sendNextTrickleByte();

    QTcpSocket *m_socket;
    Handler m_handler;
    QByteArray m_buffer;
    QTimer m_idleTimer;
    QTimer m_trickleTimer;
    QByteArray m_trickle; // the rest of an answer sent a byte at a time
    bool m_trickleKeepAlive = true;
    bool m_waitingForAnswer = false; // a delayed answer is pending: later requests queue up
    bool m_continueSent = false;
    bool m_closing = false;
};
