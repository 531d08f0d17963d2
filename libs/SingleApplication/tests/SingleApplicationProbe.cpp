// Stands in for the program in the multi-process tests and the benchmark: same identity and guard
// arguments as the program's start-up. As primary it prints "PRIMARY <pid>" and one "STARTED" line per
// announced instance, and ends in order when its standard input closes or reads "quit".
// PROBE_APP_VERSION overrides the application version; PROBE_SECONDARY_ALLOWED=1 allows secondaries and
// PROBE_MODE=<flags> replaces the guard mode, for the paths the program itself does not take.
// PROBE_FILE_LIMIT=<n> lowers the limit of open file descriptors, so that starving it takes few peers.

#include "ProbeSystem.h"

#include <SingleApplication/SingleApplication.h>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (const int fileLimit = qEnvironmentVariableIntValue("PROBE_FILE_LIMIT"); fileLimit > 0)
        ProbeSystem::lowerOpenFileLimit(fileLimit);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication::setOrganizationName(QStringLiteral("Corvo Software"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    QCoreApplication::setApplicationVersion(qEnvironmentVariableIsSet("PROBE_APP_VERSION")
                                                ? qEnvironmentVariable("PROBE_APP_VERSION")
                                                : QStringLiteral("4.0.0.0"));

    SingleApplication::GuardMode mode = SingleApplication::SystemScope | SingleApplication::IgnoreAppVersion
                                        | SingleApplication::IgnoreAppPath;
    if (qEnvironmentVariableIsSet("PROBE_MODE"))
        mode = SingleApplication::GuardMode(qEnvironmentVariableIntValue("PROBE_MODE"));
    SingleApplication app(argc, argv, qEnvironmentVariableIntValue("PROBE_SECONDARY_ALLOWED") == 1, mode, 1000,
                          QString());

    // Only the primary gets here with the program's arguments; an allowed secondary prints the same.
    std::printf("PRIMARY %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);

    QObject::connect(&app, &SingleApplication::instanceStarted, [] {
        std::printf("STARTED\n");
        std::fflush(stdout);
    });

    QObject::connect(&app, &SingleApplication::receivedMessage, [](quint32 instance, const QByteArray& message) {
        std::printf("MESSAGE %u %s\n", instance, message.toHex().constData());
        std::fflush(stdout);
    });

    // Standard input is read on a thread of its own (a notifier on it works only on POSIX). Only this
    // thread ends the event loop, and it touches nothing after asking for that.
    std::thread([&app] {
        char line[256];
        while (std::fgets(line, sizeof line, stdin) && !std::strstr(line, "quit")) {
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }).detach();

    return app.exec();
}
