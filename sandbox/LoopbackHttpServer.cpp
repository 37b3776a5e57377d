/*
 * Accepts TCP connections on the loopback address and wraps each one in a SandboxHttpConnection;
 * every connection shares the same request handler. close stops listening and aborts every
 * connection still alive.
 */
#include "sandbox/LoopbackHttpServer.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(SandboxHttpConnection::Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::handleNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

quint16 LoopbackHttpServer::listen(quint16 port)
{
    // A repeated call keeps the existing socket and reports its port instead of binding again.
    if (m_server.isListening())
        return m_server.serverPort();
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return 0;
    return m_server.serverPort();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server.isListening() ? m_server.serverPort() : 0;
}

void LoopbackHttpServer::close()
{
    m_server.close();
    for (const QPointer<SandboxHttpConnection> &connection : std::as_const(m_connections)) {
        if (connection)
            connection->abort();
    }
    m_connections.clear();
}

void LoopbackHttpServer::handleNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Connections delete themselves on disconnect, which turns their QPointers null; pruning
        // those here keeps the list from growing without bound.
        m_connections.removeAll(nullptr);
        m_connections.append(new SandboxHttpConnection(socket, m_handler, this));
    }
}
