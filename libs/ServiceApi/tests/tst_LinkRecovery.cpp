// The client's link to the service against a peer on the service's address that sends bytes that are not
// the remote-objects protocol, and then against a real host on the same address: the client must get
// back to the service however the garbage ended; and a link that worked and then hangs in the middle of a
// frame must be rebuilt as well.

#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>
#include <ServiceApi/rep_ServiceApi_source.h>

#include <QRandomGenerator>
#include <QRemoteObjectHost>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QByteArray frameSize(quint32 size)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(size, bytes.data());
    return bytes;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator generator(1234);
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Accepts every connection, sends it `garbage` and then closes it or keeps it open.
class GarbageServer : public QObject
{
public:
    GarbageServer(const QByteArray& garbage, bool closeAfterwards)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, garbage, closeAfterwards] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                socket->write(garbage);
                socket->flush();
                if (closeAfterwards)
                    socket->disconnectFromHost();
                ++m_connections;
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    void stopListening() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// Passes bytes between each client and the service at `servicePort` until jam() is called: then every
// client gets the start of a frame that is never finished and nothing more from the service. New
// connections are passed through again.
class Relay : public QObject
{
public:
    explicit Relay(quint16 servicePort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, servicePort] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                client->setParent(this);
                auto* service = new QTcpSocket(this);
                service->connectToHost(QHostAddress::LocalHost, servicePort);
                connect(client, &QTcpSocket::readyRead, service, [client, service] { service->write(client->readAll()); });
                connect(service, &QTcpSocket::readyRead, client, [this, client, service] {
                    const QByteArray bytes = service->readAll();
                    if (!m_jammed.contains(client))
                        client->write(bytes);
                });
                connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
                connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                m_clients.append(client);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return static_cast<int>(m_clients.size()); }
    void jam(const QByteArray& frameStart)
    {
        for (QTcpSocket* client : std::as_const(m_clients)) {
            m_jammed.insert(client);
            client->write(frameStart);
        }
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_clients;
    QSet<QTcpSocket*> m_jammed;
};

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

class ReadySource : public ServiceApiSimpleSource
{
public:
    ReadySource() { setSaIsInitialized(true); }
    void saEnableAutostart(QString, QString) override {}
    void saDisableAutostart(QString) override {}
};

// The service's side: the contract and a one-row locations model, hosted at `url`.
class Service
{
public:
    explicit Service(const QUrl& url)
        : m_host(url)
    {
        m_model.appendRow(new QStandardItem(QStringLiteral("de")));
        m_host.enableRemoting(&m_source);
        m_host.enableRemoting(&m_model, QStringLiteral("LocationsListModel"), {Qt::DisplayRole});
    }

private:
    QRemoteObjectHost m_host;
    ReadySource m_source;
    QStandardItemModel m_model;
};

} // namespace

class LinkRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void recoversFromGarbageOnThePort_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        QTest::addColumn<bool>("closeAfterwards");
        const QByteArray hugeFrame = frameSize(0xFFFFFFF0u) + randomBytes(100);
        QTest::newRow("huge frame size, kept open") << hugeFrame << false;
        QTest::newRow("huge frame size, then closed") << hugeFrame << true;
        QTest::newRow("random bytes, then closed") << randomBytes(4096) << true;
        QTest::newRow("plausible frame of garbage, kept open") << frameSize(24) + randomBytes(24) << false;
    }

    void recoversFromGarbageOnThePort()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(bool, closeAfterwards);

        GarbageServer garbageServer(garbage, closeAfterwards);
        QVERIFY(garbageServer.listen());
        const QUrl url(QStringLiteral("tcp://127.0.0.1:%1").arg(garbageServer.port()));

        ServiceApiReplicaProvider provider(url);
        QSignalSpy changes(&provider, &ServiceApiReplicaProvider::changed);
        QVERIFY(QTest::qWaitFor([&] { return garbageServer.connections() > 0; }, 10000));
        QTest::qWait(500);
        QCOMPARE(provider.sa(), nullptr); // the interface keeps its loading screen

        // The real service takes the address over; connections of the garbage peer may stay open.
        garbageServer.stopListening();
        Service service(url);
        QTRY_VERIFY_WITH_TIMEOUT(provider.sa() != nullptr, 20000);
        QVERIFY(provider.sa()->saIsInitialized());
        QCOMPARE(provider.saLocationsListModel()->rowCount(), 1);
        QVERIFY(!changes.isEmpty());
    }

    // A working link is not looked at; a frame that stops half way must still be noticed.
    void workingLinkThatHangsIsRebuilt()
    {
        const quint16 servicePort = freePort();
        QVERIFY(servicePort != 0);
        Service service(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(servicePort)));
        Relay relay(servicePort);
        QVERIFY(relay.listen());

        ServiceApiReplicaProvider provider(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(relay.port())));
        QTRY_VERIFY_WITH_TIMEOUT(provider.sa() != nullptr, 10000);
        QTest::qWait(6000); // long enough for the checks to slow down

        // A rebuilt link connects again (and is passed through: the service comes back at once).
        const int connections = relay.connections();
        relay.jam(frameSize(4096) + randomBytes(16));
        QTRY_VERIFY_WITH_TIMEOUT(relay.connections() > connections, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(provider.sa() != nullptr, 10000);
        QCOMPARE(provider.saLocationsListModel()->rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(LinkRecoveryTest)
#include "tst_LinkRecovery.moc"
