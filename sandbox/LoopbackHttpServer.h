#pragma once

#include "sandbox/SandboxHttpConnection.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

// A minimal HTTP/1.1 server bound to 127.0.0.1 only. Built on QTcpServer rather than Qt HTTP
// Server so that faults (a held-back answer, a TCP reset) and the raw request target and body
// are under our control.
class LoopbackHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackHttpServer)

public:
    explicit LoopbackHttpServer(SandboxHttpConnection::Handler handler, QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Port 0 picks a free port. Returns the port listened on, 0 on failure.
    quint16 listen(quint16 port);
    quint16 port() const;
    void close();

private:
    void handleNewConnection();

    QTcpServer m_server;
    SandboxHttpConnection::Handler m_handler;
    QList<QPointer<SandboxHttpConnection>> m_connections;
};
