#pragma once

#include <QHash>
#include <QStringList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A loopback HTTP/1.1 server answering requests from a table of path -> (status, headers,
// body). Unknown paths get 404. Enough for the plain GETs of the shell and for API replies the
// sandbox would never send; the sandbox serves the API.
class TinyHttpServer final : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // e.g. "Location: /x\r\n"
        bool hang = false;       // never answer
        int trickleMs = 0;       // > 0: the body one byte at a time, this far apart
        bool endless = false;    // the body over and over, without end or length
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
    // Answers for the next requests of `path`, in order; then the table's answer again.
    void queueAnswers(const QString &path, const QList<Answer> &answers)
    {
        m_queued[path] += answers;
    }
    QString url(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requestedTargets;
    QList<QByteArray> requestBodies; // empty for a request without a body

private:
    void serve(QTcpSocket *socket)
    {
        m_buffers[socket] += socket->readAll();
        const QByteArray &buffer = m_buffers[socket];
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // A body (a POST's) is waited for by its length.
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray target = buffer.split(' ').value(1);
        requestBodies.append(buffer.mid(headEnd + 4, length));
        m_buffers.remove(socket);
        requestedTargets.append(QString::fromUtf8(target));
        const QString path = QString::fromUtf8(target.split('?').first());
        const Answer answer = m_queued.value(path).isEmpty()
                                  ? m_answers.value(path, Answer{404, "not found", {}, false})
                                  : m_queued[path].takeFirst();
        if (answer.hang)
            return;
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n" +
                                "Content-Length: " + QByteArray::number(answer.body.size()) +
                                "\r\n" + "Content-Type: text/html; charset=utf-8\r\n" +
                                answer.extraHeaders + "Connection: close\r\n\r\n";
        if (answer.endless) {
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                          " X\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            flood(socket, answer.body);
            return;
        }
        if (answer.trickleMs > 0) {
            socket->write(head);
            trickle(socket, answer.body, answer.trickleMs);
            return;
        }
        socket->write(head + answer.body);
        socket->disconnectFromHost();
    }

    void flood(QTcpSocket *socket, const QByteArray &chunk)
    {
        socket->write(chunk);
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(5, this, [this, alive, chunk] {
            if (alive && alive->state() == QAbstractSocket::ConnectedState)
                flood(alive, chunk);
        });
    }

    void trickle(QTcpSocket *socket, QByteArray rest, int intervalMs)
    {
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(rest.left(1));
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(intervalMs, this, [this, alive, rest, intervalMs] {
            if (alive && alive->state() == QAbstractSocket::ConnectedState)
                trickle(alive, rest.mid(1), intervalMs);
        });
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, QList<Answer>> m_queued;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
