#include "ServiceTableEntry.h"

#include <QCoreApplication>
#include <QDebug>

// A Linux program (the Windows build leaves it out): it records itself in the platform stand-in's service
// table, where the client's service controls find it.
#include <WinUtils/Platform/StandIn.h>

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The signal handler only writes to a pipe; the event loop reads it and quits in an orderly way.
void quitOnTerminationSignals(QObject* context)
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

ServiceTableEntry::ServiceTableEntry(const QStringList& arguments, QObject* parent)
    : QObject(parent)
{
    std::vector<std::string> serviceArguments;
    for (const QString& argument : arguments.mid(1))
        serviceArguments.push_back(argument.toStdString());
    const auto recorded = WinPlatform::StandIn::recordServiceProcess(
        serviceName().toStdString(), ::getpid(), QCoreApplication::applicationFilePath().toStdString(),
        serviceArguments);
    if (recorded != WinPlatform::Error::Success)
        qWarning() << "Cannot record the service in the service table, error" << recorded;
    else
        qInfo().noquote() << "Recorded as" << serviceName() << "in"
                          << QString::fromStdString(WinPlatform::StandIn::systemRoot().string());
    quitOnTerminationSignals(this);
}

ServiceTableEntry::~ServiceTableEntry()
{
    WinPlatform::StandIn::recordServiceProcess(serviceName().toStdString(), 0);
}

QString ServiceTableEntry::serviceName()
{
    return QStringLiteral("CorvoVPN-Service");
}
