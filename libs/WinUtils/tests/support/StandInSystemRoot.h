#pragma once

// A private "system root" for the POSIX stand-in of the Windows platform: a temporary folder that
// CORVO_SYSTEM_ROOT points at while the fixture lives, and the service as the machine would act on it
// without the program. Whatever service process a test leaves running is killed with the fixture, since
// a service started through the stand-in is not the test's child.

#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/StandIn.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace WinPlatformTesting {

class StandInSystemRoot
{
public:
    static constexpr const char* ServiceName = "CorvoVPN-Service";

    StandInSystemRoot()
    {
        if (m_dir.isValid())
            qputenv("CORVO_SYSTEM_ROOT", m_dir.path().toUtf8());
    }

    ~StandInSystemRoot() { killService(); }

    StandInSystemRoot(const StandInSystemRoot&) = delete;
    StandInSystemRoot& operator=(const StandInSystemRoot&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // The text of a file in the root's logs folder; empty when there is none.
    QString readLog(const QString& name) const
    {
        QFile file(filePath(QStringLiteral("logs/") + name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static WinPlatform::ErrorCode installService(std::uint32_t startType, const std::string& program = "/bin/sleep",
                                                 const std::vector<std::string>& arguments = {"30"})
    {
        WinPlatform::StandIn::ServiceEntry entry;
        entry.name = ServiceName;
        entry.startType = startType;
        entry.program = program;
        entry.arguments = arguments;
        return WinPlatform::StandIn::installService(entry);
    }

    // Starts or stops the service through the service control, as someone other than the program would.
    static bool controlService(bool start)
    {
        namespace P = WinPlatform;
        const auto manager = P::openServiceManager(P::ScmAccess::Connect);
        const auto service =
            P::openService(manager, u"CorvoVPN-Service", P::ServiceAccess::Start | P::ServiceAccess::Stop);
        return start ? P::startService(service) : P::stopService(service);
    }

    static bool changeStartType(std::uint32_t startType)
    {
        namespace P = WinPlatform;
        const auto manager = P::openServiceManager(P::ScmAccess::Connect);
        const auto service = P::openService(manager, u"CorvoVPN-Service", P::ServiceAccess::ChangeConfig);
        return P::changeServiceStartType(service, startType);
    }

    // The running service's process, 0 when it does not run.
    static std::int64_t servicePid()
    {
        const auto entry = WinPlatform::StandIn::readService(ServiceName);
        return entry && WinPlatform::StandIn::processAlive(*entry) ? entry->processId : 0;
    }

    static void killService()
    {
        if (const std::int64_t pid = servicePid(); pid != 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

private:
    QTemporaryDir m_dir;
};

// Captured log lines as one text, for failure messages and substring checks.
inline QString joinedLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const auto& line : lines)
        out << QString::fromStdString(line);
    return out.join('\n');
}

} // namespace WinPlatformTesting
