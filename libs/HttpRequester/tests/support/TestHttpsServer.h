#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

class QSslSocket;

struct TestHttpRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct TestHttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool answer = true; // false: keep the connection open and never reply
    bool sendBody = true; // false: send the status line and headers only, then keep the connection silent
};

// A small HTTPS/1.1 server for tests: records every request and answers through `handler`.
class TestHttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    TestHttpsServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent = nullptr);
    ~TestHttpsServer() override;

    bool start(quint16 port = 0);  // 127.0.0.1; 0 picks a free port
    void stop();                   // stops listening and drops every open connection
    quint16 port() const { return m_port; }
    QString url(const QString& path = QStringLiteral("/tickets")) const;

    std::function<TestHttpResponse(const TestHttpRequest&)> handler = [](const TestHttpRequest&) {
        return TestHttpResponse{200, "{}"};
    };
    QList<TestHttpRequest> requests;

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readRequests(QSslSocket* socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_port = 0;
    QList<QPointer<QSslSocket>> m_sockets;
};
