/*
 * Runs one HTTP/1.1 connection over a byte buffer: handleReadyRead appends bytes, processBuffer
 * parses requests in arrival order and asks the handler for each answer, and send writes it at
 * once, after a timer, byte by byte, or as a TCP reset. m_waitingForAnswer keeps later pipelined
 * requests in the buffer while a delayed or trickled answer is pending. m_closing stops every
 * further write once the connection is ending. An idle timer disconnects after 30 seconds without
 * reads or trickled bytes.
 */
#include "sandbox/SandboxHttpConnection.h"

#include <sys/socket.h>

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>

namespace {
// A request whose head or body passes these limits is answered with 413 and the connection is
// closed.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
constexpr int kIdleTimeoutMs = 30000;
// How long the bytes of a partial answer get to reach the client before the reset.
constexpr int kResetPauseMs = 100;

// Statuses missing from this list get the placeholder phrase "Status"; the numeric code still
// carries the meaning.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

QByteArray httpDate()
{
    // The C locale keeps day and month names in English whatever the system locale is, as HTTP
    // dates need.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'")
        .toLatin1();
}

// Decodes a chunked body starting at `from`. Returns the bytes consumed, 0 while incomplete,
// -1 for a malformed body.
qsizetype decodeChunked(const QByteArray &data, qsizetype from, QByteArray *body)
{
    qsizetype pos = from;
    QByteArray out;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return 0;
        // Each chunk starts with a hex size line whose extensions after ';' are dropped, so
        // "1a;x=y" gives 26.
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        // The running total is capped too, so many small chunks cannot get past the body limit
        // either.
        if (!ok || size < 0 || out.size() + size > kMaxBodyBytes)
            return -1;
        pos = lineEnd + 2;
        // A zero-size chunk ends the body; body is assigned only then, so an unfinished body
        // leaves it untouched.
        if (size == 0) {
            // Trailer fields (ignored) end with an empty line.
            for (;;) {
                const qsizetype trailerEnd = data.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return 0;
                const bool empty = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (empty) {
                    *body = out;
                    return pos - from;
                }
            }
        }
        // Waits until the chunk data and the CRLF after it have all arrived.
        if (data.size() < pos + size + 2)
            return 0;
        out += data.mid(pos, size);
        pos += size;
        // Chunk data must be followed directly by CRLF; anything else means the size line did not
        // match the data.
        if (data.mid(pos, 2) != "\r\n")
            return -1;
        pos += 2;
    }
}
} // namespace

SandboxHttpConnection::SandboxHttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleTimeoutMs);
    // Disconnecting leads to the disconnected signal, which deletes this object through the
    // connection made below.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { m_socket->disconnectFromHost(); });
    connect(&m_trickleTimer, &QTimer::timeout, this, &SandboxHttpConnection::sendNextTrickleByte);
    connect(m_socket, &QTcpSocket::readyRead, this, &SandboxHttpConnection::handleReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idleTimer.start();
}

void SandboxHttpConnection::abort()
{
    // Setting m_closing stops processBuffer, a pending delayed answer and the trickle from writing
    // to the aborted socket.
    m_closing = true;
    m_socket->abort();
    // Deletion is deferred because abort runs from this object's own timer callbacks and from the
    // server's loop over its connections.
    deleteLater();
}

void SandboxHttpConnection::handleReadyRead()
{
    m_buffer += m_socket->readAll();
    m_idleTimer.start();
    processBuffer();
}

void SandboxHttpConnection::processBuffer()
{
    // Loops because one read can hold several pipelined requests; each pass consumes exactly one
    // request from the buffer.
    while (!m_waitingForAnswer && !m_closing && !m_buffer.isEmpty()) {
        SandboxHttpRequest request;
        bool keepAlive = true;
        switch (parseRequest(&request, &keepAlive)) {
        case Parse::Incomplete:
            return;
        case Parse::Bad:
            // sendError answers with Connection: close and empties the buffer, so nothing after a
            // bad request is parsed.
            sendError(400);
            return;
        case Parse::TooLarge:
            sendError(413);
            return;
        case Parse::Complete:
            break;
        }
        // Reset per request, so a later request with Expect: 100-continue gets its own interim
        // answer.
        m_continueSent = false;
        const SandboxHttpResponse response = m_handler(request);
        if (response.delayMs > 0) {
            m_waitingForAnswer = true;
            // The response is captured by value because the local goes out of scope; after the
            // send, processBuffer resumes the requests that queued meanwhile.
            QTimer::singleShot(response.delayMs, this, [this, response, keepAlive] {
                m_waitingForAnswer = false;
                send(response, keepAlive);
                processBuffer();
            });
            return;
        }
        send(response, keepAlive);
    }
}

SandboxHttpConnection::Parse SandboxHttpConnection::parseRequest(SandboxHttpRequest *request,
                                                                 bool *keepAlive)
{
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    // The limit holds for a complete head too, not only while it is still arriving.
    if (headerEnd < 0 || headerEnd > kMaxHeaderBytes)
        return headerEnd > kMaxHeaderBytes || m_buffer.size() > kMaxHeaderBytes ? Parse::TooLarge
                                                                                : Parse::Incomplete;
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line needs exactly three space-separated parts, e.g. "GET /x?a=1 HTTP/1.1", so a
    // target containing a raw space fails here.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Bad;
    request->method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request->path = question < 0 ? target : target.left(question);
    request->rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A header line without a colon, or with an empty name, makes the whole request bad.
        if (colon <= 0)
            return Parse::Bad;
        request->headers.append(
            {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    // HTTP/1.1 stays open unless the client sends close; HTTP/1.0 closes unless it asks for
    // keep-alive.
    const QByteArray connection = request->header("connection").toLower();
    *keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close")
                                              : connection.contains("keep-alive");

    const qsizetype bodyStart = headerEnd + 4;
    qsizetype consumed = bodyStart;
    if (request->header("transfer-encoding").toLower().contains("chunked")) {
        const qsizetype used = decodeChunked(m_buffer, bodyStart, &request->body);
        if (used < 0)
            return Parse::Bad;
        if (used == 0) {
            // An unfinished chunked body may not outgrow the body limit plus room for the chunk
            // size lines and the trailers.
            if (m_buffer.size() - bodyStart > kMaxBodyBytes + kMaxHeaderBytes)
                return Parse::TooLarge;
            return Parse::Incomplete;
        }
        consumed += used;
    } else if (const QByteArray lengthText = request->header("content-length");
               !lengthText.isEmpty()) {
        bool ok = false;
        const qlonglong length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Bad;
        if (length > kMaxBodyBytes)
            return Parse::TooLarge;
        if (m_buffer.size() - bodyStart < length) {
            // Clients such as curl wait for this before sending a larger body.
            if (!m_continueSent && request->header("expect").toLower() == "100-continue") {
                // Written straight to the socket, past send, because it is an interim answer and
                // not the reply.
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_continueSent = true;
            }
            return Parse::Incomplete;
        }
        request->body = m_buffer.mid(bodyStart, length);
        consumed += length;
    }
    // Only the parsed request is removed; the bytes of a following pipelined request stay for the
    // next pass.
    m_buffer.remove(0, consumed);
    return Parse::Complete;
}

void SandboxHttpConnection::send(const SandboxHttpResponse &response, bool keepAlive)
{
    // Once closing, nothing more is written, e.g. a delayed answer whose timer fires after abort.
    if (m_closing)
        return;
    if (response.resetConnection) {
        if (response.body.isEmpty()) {
            resetConnection();
            return;
        }
        // Give the client time to read the partial answer: a reset discards unsent bytes.
        m_socket->write(response.body);
        // Set now so that no later answer is written during the pause before the reset.
        m_closing = true;
        QTimer::singleShot(kResetPauseMs, this, &SandboxHttpConnection::resetConnection);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    head += "Date: " + httpDate() + "\r\n";
    head += "Server: stocksync-sandbox\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    // Content-Length is always sent, so a keep-alive client knows where the answer ends even when
    // the body is empty.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &h : response.extraHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\nKeep-Alive: timeout=30\r\n"
                      : "Connection: close\r\n";
    head += "\r\n";
    if (response.trickleMs > 0) {
        // Later requests wait until the last byte is out, as they do behind a delay.
        m_waitingForAnswer = true;
        // The whole message, head included, is trickled, so the client waits even for the status
        // line.
        m_trickle = head + response.body;
        m_trickleKeepAlive = keepAlive;
        m_trickleTimer.start(response.trickleMs);
        return;
    }
    m_socket->write(head + response.body);
    if (!keepAlive)
        close();
}

void SandboxHttpConnection::close()
{
    m_closing = true;
    m_socket->disconnectFromHost();
}

void SandboxHttpConnection::sendNextTrickleByte()
{
    if (m_closing || m_trickle.isEmpty()) {
        m_trickleTimer.stop();
        return;
    }
    m_socket->write(m_trickle.left(1));
    m_trickle.remove(0, 1);
    // Each byte counts as activity, so a trickle that lasts longer than the idle timeout still
    // completes as long as each step is shorter than it.
    m_idleTimer.start();
    if (!m_trickle.isEmpty())
        return;
    m_trickleTimer.stop();
    m_waitingForAnswer = false;
    if (!m_trickleKeepAlive)
        close();
    else
        processBuffer();
}

void SandboxHttpConnection::sendError(int status)
{
    SandboxHttpResponse response;
    response.status = status;
    response.body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
    // Errors always close the connection, since the rest of the buffer can no longer be split into
    // requests.
    send(response, false);
    m_buffer.clear();
}

void SandboxHttpConnection::resetConnection()
{
    // A socket that is no longer connected cannot carry a reset, so it is only aborted.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        abort();
        return;
    }
    // Linger 0 makes the close send a TCP reset, which clients see as "connection reset".
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0) {
        linger option{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    abort();
}
