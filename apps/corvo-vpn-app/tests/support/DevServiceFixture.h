#pragma once

// What the tests that run the development service share: where its program is, a loopback port for it
// and the node address the client connects to.

#include <QCoreApplication>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace DevServiceFixture {

// Long enough for a loaded machine to start the service and for it to answer.
constexpr int serviceTimeoutMs = 15000;

// CORVO_DEV_SERVICE names another build of the service; otherwise the one built beside the program.
inline QString serviceProgram()
{
    const QString overridden = qEnvironmentVariable("CORVO_DEV_SERVICE");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../corvovpn-dev-service/corvovpn-dev-service");
}

// A port that was free a moment ago; 0 when none could be had.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

inline QUrl nodeUrl(quint16 port)
{
    return QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
}

} // namespace DevServiceFixture
