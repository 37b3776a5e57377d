#pragma once

#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP/1.1 server answering GETs from a table of path -> (status, headers, body).
// Unknown paths get 404. Enough for the plain GETs of the shell; the sandbox serves the API.
class TinyHttpServer final : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // e.g. "Location: /x\r\n"
        bool hang = false;       // never answer
    };

    TinyHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }

    void setAnswer(const QString &path, Answer answer) { m_answers.insert(path, answer); }
    QString url(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requestedTargets;

private:
    void serve(QTcpSocket *socket)
    {
        m_buffers[socket] += socket->readAll();
        const QByteArray &buffer = m_buffers[socket];
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray target = buffer.split(' ').value(1);
        m_buffers.remove(socket);
        requestedTargets.append(QString::fromUtf8(target));
        const QString path = QString::fromUtf8(target.split('?').first());
        const Answer answer = m_answers.value(path, Answer{404, "not found", {}, false});
        if (answer.hang)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n" +
                           "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" +
                           "Content-Type: text/html; charset=utf-8\r\n" + answer.extraHeaders +
                           "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
