// Development stand-in for the product's VPN service: see --help.
#include "DevServiceOptions.h"
#include "DevVpnService.h"
#include "ServiceControl.h"
#include "ServiceTableEntry.h"
#include "StdinLineReader.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvovpn-dev-service"));
    qSetMessagePattern(QStringLiteral("[corvovpn-dev-service] %{message}"));

    int exitCode = 0;
    QString message;
    const auto options = DevServiceOptions::parse(QCoreApplication::arguments(), exitCode, message);
    if (!options) {
        QTextStream(exitCode == 0 ? stdout : stderr) << message;
        return exitCode;
    }

    DevVpnService service(*options);
    QString error;
    if (!service.start(error)) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }

    // The stand-in's "CorvoVPN-Service" while it runs, so the client can stop and start it.
    const ServiceTableEntry tableEntry(QCoreApplication::arguments());

    ServiceControl control(service);
    QObject::connect(&control, &ServiceControl::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (options->readCommands) {
        QObject::connect(StdinLineReader::start(), &StdinLineReader::lineRead, &control,
                         &ServiceControl::executeAndReply);
    }

    // Every change is written when it happens, so being killed loses nothing.
    return app.exec();
}
