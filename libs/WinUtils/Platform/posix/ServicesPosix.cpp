#include "StandInInternal.h"

#include <WinUtils/Platform/Services.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace WinPlatform {

using namespace StandIn;
using namespace StandIn::Detail;

namespace {

struct HandleData
{
    enum class Kind { Manager, Service } kind;
    std::string serviceName;
    std::uint32_t access = 0;
};

// The layout the stand-in fills into a configuration buffer: fixed fields, then the program path.
struct ConfigHeader
{
    std::uint32_t serviceType;
    std::uint32_t startType;
    std::uint32_t errorControl;
    std::uint32_t programLength;
};

constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kErrorControlNormal = 1;
constexpr std::uint32_t kQueryRights = ServiceAccess::QueryConfig | ServiceAccess::QueryStatus;

bool fail(ErrorCode code)
{
    setLastError(code);
    return false;
}

// Every control request and its outcome, one line each ("start<TAB>name<TAB>error code"), so tests and
// developers can see what the program asked for and how often.
bool audited(const char* operation, const std::string& serviceName, bool ok)
{
    appendLine(systemRoot() / "logs" / "service-control.log",
               std::string(operation) + "\t" + serviceName + "\t" + std::to_string(ok ? Error::Success : lastError()));
    return ok;
}

// The service behind a handle, checked for the right the operation needs.
const HandleData* serviceHandle(const ServiceHandle& handle, std::uint32_t neededRight, ErrorCode& error)
{
    const auto* data = static_cast<const HandleData*>(handle.native());
    if (!data || data->kind != HandleData::Kind::Service) {
        error = Error::InvalidHandle;
        return nullptr;
    }
    if ((data->access & neededRight) != neededRight) {
        error = Error::AccessDenied;
        return nullptr;
    }
    return data;
}

std::uint32_t currentState(const ServiceEntry& entry)
{
    if (!processAlive(entry))
        return ServiceState::Stopped;
    return entry.stopRequested ? ServiceState::StopPending : ServiceState::Running;
}

} // namespace

ServiceHandle::~ServiceHandle()
{
    delete static_cast<HandleData*>(m_native);
}

ServiceHandle openServiceManager(std::uint32_t access)
{
    if (hasMarker(Marker::DenyServiceManager)) {
        setLastError(Error::AccessDenied);
        return {};
    }
    setLastError(Error::Success);
    return ServiceHandle(new HandleData {HandleData::Kind::Manager, {}, access});
}

ServiceHandle openService(const ServiceHandle& manager, std::u16string_view name, std::uint32_t access)
{
    const auto* data = static_cast<const HandleData*>(manager.native());
    if (!data || data->kind != HandleData::Kind::Manager) {
        setLastError(Error::InvalidHandle);
        return {};
    }
    const std::string serviceName = toUtf8(name);
    if (serviceName.empty() || !readService(serviceName)) {
        setLastError(Error::ServiceDoesNotExist);
        return {};
    }
    if ((access & ~kQueryRights) != 0 && !processElevated()) {
        setLastError(Error::AccessDenied);
        return {};
    }
    setLastError(Error::Success);
    return ServiceHandle(new HandleData {HandleData::Kind::Service, serviceName, access});
}

bool queryServiceStatus(const ServiceHandle& service, ServiceStatus& status)
{
    ErrorCode error = Error::Success;
    const auto* data = serviceHandle(service, ServiceAccess::QueryStatus, error);
    if (!data)
        return fail(error);
    const auto entry = readService(data->serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    status.currentState = currentState(*entry);
    status.processId = status.currentState == ServiceState::Stopped ? 0 : static_cast<std::uint32_t>(entry->processId);
    setLastError(Error::Success);
    return true;
}

bool queryServiceConfig(const ServiceHandle& service, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t& bytesNeeded)
{
    ErrorCode error = Error::Success;
    const auto* data = serviceHandle(service, ServiceAccess::QueryConfig, error);
    if (!data)
        return fail(error);
    const auto entry = readService(data->serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    const auto needed = static_cast<std::uint32_t>(sizeof(ConfigHeader) + entry->program.size() + 1);
    if (!buffer || bufferSize < needed) {
        bytesNeeded = needed;
        return fail(Error::InsufficientBuffer);
    }
    const ConfigHeader header {kServiceWin32OwnProcess, entry->startType, kErrorControlNormal,
                               static_cast<std::uint32_t>(entry->program.size())};
    auto* bytes = static_cast<char*>(buffer);
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, entry->program.c_str(), entry->program.size() + 1);
    bytesNeeded = needed;
    setLastError(Error::Success);
    return true;
}

std::uint32_t startTypeOf(const void* configBuffer)
{
    ConfigHeader header {};
    std::memcpy(&header, configBuffer, sizeof header);
    return header.startType;
}

void* localAlloc(std::size_t bytes)
{
    return std::calloc(1, bytes);
}

void localFree(void* memory)
{
    std::free(memory);
}

namespace {

bool startServiceUnaudited(const ServiceHandle& service)
{
    ErrorCode error = Error::Success;
    const auto* data = serviceHandle(service, ServiceAccess::Start, error);
    if (!data)
        return fail(error);
    const ServiceTableLock lock;
    auto entry = readServiceUnlocked(data->serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    if (processAlive(*entry))
        return fail(Error::ServiceAlreadyRunning);
    if (entry->startType == StartType::Disabled)
        return fail(Error::ServiceDisabled);
    if (entry->program.empty())
        return fail(Error::FileNotFound);
    const auto launched = launchDetached(entry->program, entry->arguments, {"CORVO_SYSTEM_ROOT=" + systemRoot().string()},
                                         systemRoot() / "logs" / (encodeName(foldCase(entry->name)) + ".log"));
    if (launched.error != Error::Success)
        return fail(launched.error);
    entry->processId = launched.processId;
    entry->processStartTime = processStartTime(launched.processId);
    entry->stopRequested = false;
    if (const auto written = writeServiceUnlocked(*entry); written != Error::Success)
        return fail(written);
    setLastError(Error::Success);
    return true;
}

bool stopServiceUnaudited(const ServiceHandle& service)
{
    ErrorCode error = Error::Success;
    const auto* data = serviceHandle(service, ServiceAccess::Stop, error);
    if (!data)
        return fail(error);
    const ServiceTableLock lock;
    auto entry = readServiceUnlocked(data->serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    if (!processAlive(*entry))
        return fail(Error::ServiceNotActive);
    if (entry->stopRequested)
        return fail(Error::ServiceCannotAcceptControl); // already stopping
    if (::kill(static_cast<pid_t>(entry->processId), SIGTERM) != 0)
        return fail(Error::ServiceNotActive);
    entry->stopRequested = true;
    if (const auto written = writeServiceUnlocked(*entry); written != Error::Success)
        return fail(written);
    setLastError(Error::Success);
    return true;
}

bool changeServiceStartTypeUnaudited(const ServiceHandle& service, std::uint32_t startType)
{
    ErrorCode error = Error::Success;
    const auto* data = serviceHandle(service, ServiceAccess::ChangeConfig, error);
    if (!data)
        return fail(error);
    // Boot and system start are for drivers; a program's service takes automatic, demand or disabled.
    if (startType != StartType::Automatic && startType != StartType::Demand && startType != StartType::Disabled)
        return fail(Error::InvalidParameter);
    const ServiceTableLock lock;
    auto entry = readServiceUnlocked(data->serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    entry->startType = startType;
    if (const auto written = writeServiceUnlocked(*entry); written != Error::Success)
        return fail(written);
    setLastError(Error::Success);
    return true;
}

} // namespace


bool startService(const ServiceHandle& service)
{
    const auto* data = static_cast<const HandleData*>(service.native());
    return audited("start", data ? data->serviceName : std::string(), startServiceUnaudited(service));
}

bool stopService(const ServiceHandle& service)
{
    const auto* data = static_cast<const HandleData*>(service.native());
    return audited("stop", data ? data->serviceName : std::string(), stopServiceUnaudited(service));
}

bool changeServiceStartType(const ServiceHandle& service, std::uint32_t startType)
{
    const auto* data = static_cast<const HandleData*>(service.native());
    return audited(startType == StartType::Automatic ? "set-automatic"
                       : startType == StartType::Demand ? "set-manual"
                                                        : "set-start-type",
                   data ? data->serviceName : std::string(), changeServiceStartTypeUnaudited(service, startType));
}

} // namespace WinPlatform
