/*
 * Runs a local HTTPS test server. Each accepted connection becomes a TLS server socket whose bytes
 * build up until complete requests can be parsed. Each request is recorded in requests, passed to
 * handler and signalled through requestReceived. It is then answered on the same keep-alive
 * connection unless the handler declines. Sockets are tracked through QPointer, so stop() only
 * touches those still alive.
 */
#include "TestHttpsServer.h"

#include <QSslSocket>

TestHttpsServer::TestHttpsServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
    : QTcpServer(parent),
      m_certificate(certificate),
      m_key(key)
{ }

TestHttpsServer::~TestHttpsServer()
{
    stop();
}

bool TestHttpsServer::start(quint16 port)
{
    // With port 0 the system picks a free port, and serverPort() records which one.
    if (!listen(QHostAddress::LocalHost, port))
        return false;
    m_port = serverPort();
    return true;
}

void TestHttpsServer::stop()
{
    close();
    // Entries for sockets already deleted after a disconnect are null and are skipped.
    for (const auto& socket : std::as_const(m_sockets))
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    m_sockets.clear();
}

QString TestHttpsServer::url(const QString& path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(m_port).arg(path);
}

void TestHttpsServer::incomingConnection(qintptr socketDescriptor)
{
    // The socket is parented to the server, so it goes away with the server if nothing deletes it
    // first.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    m_sockets.append(socket);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequests(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Any TLS error on the server side aborts the connection.
    connect(socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
}

void TestHttpsServer::readRequests(QSslSocket* socket)
{
    // Leftover bytes from a partial request are kept in a dynamic property on the socket between
    // readyRead calls.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        TestHttpRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        // Header names are lower-cased, and a repeated header keeps only its last value because
        // insert replaces it.
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length counts as 0. If the body is incomplete, the loop stops and the
        // request is parsed again when more bytes arrive; for example, headers ending at 100 with
        // length 20 need 124 bytes.
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // The request is recorded before the handler runs, so the handler sees a count that
        // includes this request.
        requests.append(request);
        const TestHttpResponse response = handler(request);
        emit requestReceived();
        if (!response.answer)
            continue;

        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\nConnection: keep-alive\r\n";
        // A 204 reply gets no Content-Length, no Content-Type and no body.
        if (response.status != 204) {
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            if (!response.contentType.isEmpty())
                out += "Content-Type: " + response.contentType + "\r\n";
        }
        out += "\r\n";
        // With sendBody false, Content-Length still announces the full body, so the client waits
        // for bytes that never come.
        if (response.status != 204 && response.sendBody)
            out += response.body;
        socket->write(out);
    }
    socket->setProperty("buffer", buffer);
}
