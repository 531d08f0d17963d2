/*
 * Emulates the Windows service-control calls over the file-based service table. openServiceManager
 * and openService hand out heap-allocated HandleData records, which ServiceHandle deletes; each
 * later call checks the record's kind and access bits before touching the table. Queries read the
 * stored entry and derive the state from whether the recorded process is still alive. Start, stop
 * and start-type changes go through updateService, which reads, changes and writes the entry under
 * the table lock. Each control call leaves its outcome in lastError() and appends a line to the
 * service-control log.
 */
#include "StandInInternal.h"

#include <WinUtils/Platform/Services.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace WinPlatform {

using namespace StandIn;
using namespace StandIn::Detail;

namespace {

// What a handle points at: either the manager, or one named service together with the access
// rights requested when it was opened.
struct HandleData
{
    enum class Kind { Manager, Service } kind;
    std::string serviceName;
    // Stored as requested. openService refuses only non-query rights for an unelevated process;
    // each operation then checks its own bit here.
    std::uint32_t access = 0;
};

// The layout the stand-in fills into a configuration buffer: fixed fields, then the program path.
struct ConfigHeader
{
    std::uint32_t serviceType;
    std::uint32_t startType;
    std::uint32_t errorControl;
    // Length of the program path in bytes, not counting the NUL that follows it in the buffer.
    std::uint32_t programLength;
};

// queryServiceConfig reports this service type and this error control for every entry; neither
// value is stored.
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kErrorControlNormal = 1;
// The rights openService grants without elevation; asking for any other bit requires
// processElevated().
constexpr std::uint32_t kQueryRights = ServiceAccess::QueryConfig | ServiceAccess::QueryStatus;

// Records the code for lastError() and returns false, so a failing path can end with return
// fail(...).
bool fail(ErrorCode code)
{
    setLastError(code);
    return false;
}

// Every control request and its outcome, one line each ("start<TAB>name<TAB>error code"), so tests and
// developers can see what the program asked for and how often.
bool audited(const char* operation, const std::string& serviceName, bool ok)
{
    // The code is read from lastError() after the operation, so a failing operation must have set
    // it first. appendLine ignores a log it cannot open, so auditing never changes the returned
    // result.
    appendLine(systemRoot() / "logs" / "service-control.log",
               std::string(operation) + "\t" + serviceName + "\t" + std::to_string(ok ? Error::Success : lastError()));
    return ok;
}

// The service behind a handle, checked for the right the operation needs; null with the reason left in
// lastError() otherwise.
const HandleData* serviceHandle(const ServiceHandle& handle, std::uint32_t neededRight)
{
    // native() is read as a HandleData pointer; a handle holding null fails with InvalidHandle.
    const auto* data = static_cast<const HandleData*>(handle.native());
    if (!data || data->kind != HandleData::Kind::Service) {
        setLastError(Error::InvalidHandle);
        return nullptr;
    }
    // Every bit of neededRight must be present. For example, a handle opened with only QueryStatus
    // fails a Stop request with AccessDenied.
    if ((data->access & neededRight) != neededRight) {
        setLastError(Error::AccessDenied);
        return nullptr;
    }
    return data;
}

// The service's name for the audit line; empty for a handle that is not one.
std::string auditedName(const ServiceHandle& handle)
{
    const auto* data = static_cast<const HandleData*>(handle.native());
    // There is no kind check here, so a manager handle logs its empty serviceName.
    return data ? data->serviceName : std::string();
}

// The stored entry of the service behind a handle, for a query; empty with the reason left in lastError().
std::optional<ServiceEntry> queriedService(const ServiceHandle& handle, std::uint32_t neededRight)
{
    const auto* data = serviceHandle(handle, neededRight);
    if (!data)
        return std::nullopt;
    // The table is read without its lock. An entry removed after openService is reported as
    // ServiceDoesNotExist.
    auto entry = readService(data->serviceName);
    if (!entry)
        setLastError(Error::ServiceDoesNotExist);
    return entry;
}

// Reads, changes and stores a service's entry under the table lock, so that no other change comes between.
// change returns Error::Success to have the entry stored, or the reason to fail without storing it.
template <typename Change>
bool updateService(const std::string& serviceName, Change change)
{
    // The lock is held until return, so the read, the change and the write happen as one step for
    // every other holder of the table lock.
    const ServiceTableLock lock;
    auto entry = readServiceUnlocked(serviceName);
    if (!entry)
        return fail(Error::ServiceDoesNotExist);
    // A failing change returns before the write, so the stored file stays as it was.
    if (const ErrorCode changed = change(*entry); changed != Error::Success)
        return fail(changed);
    if (const auto written = writeServiceUnlocked(*entry); written != Error::Success)
        return fail(written);
    // Set explicitly so that audited() logs Success for this call.
    setLastError(Error::Success);
    return true;
}

std::uint32_t currentState(const ServiceEntry& entry)
{
    // A dead or recycled process id means Stopped, even with a stop request still recorded.
    // stopRequested only turns a live process into StopPending.
    if (!processAlive(entry))
        return ServiceState::Stopped;
    return entry.stopRequested ? ServiceState::StopPending : ServiceState::Running;
}

} // namespace

ServiceHandle::~ServiceHandle()
{
    // Deletes the record allocated by openServiceManager or openService; for an empty handle this
    // deletes null, which does nothing.
    delete static_cast<HandleData*>(m_native);
}

ServiceHandle openServiceManager(std::uint32_t access)
{
    // While the DenyServiceManager marker file exists, every open fails with AccessDenied and
    // returns an empty handle.
    if (hasMarker(Marker::DenyServiceManager)) {
        setLastError(Error::AccessDenied);
        return {};
    }
    setLastError(Error::Success);
    // The manager's access is recorded, but no call here checks it.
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
    // The service must exist in the table at this moment; an empty name fails the same way.
    if (serviceName.empty() || !readService(serviceName)) {
        setLastError(Error::ServiceDoesNotExist);
        return {};
    }
    // Asking only for QueryConfig and/or QueryStatus needs no elevation. Any other bit, e.g.
    // Start, fails with AccessDenied unless processElevated().
    if ((access & ~kQueryRights) != 0 && !processElevated()) {
        setLastError(Error::AccessDenied);
        return {};
    }
    setLastError(Error::Success);
    return ServiceHandle(new HandleData {HandleData::Kind::Service, serviceName, access});
}

bool queryServiceStatus(const ServiceHandle& service, ServiceStatus& status)
{
    const auto entry = queriedService(service, ServiceAccess::QueryStatus);
    if (!entry)
        return false;
    status.currentState = currentState(*entry);
    // A stopped service reports process id 0 even when the entry still holds an old id.
    status.processId = status.currentState == ServiceState::Stopped ? 0 : static_cast<std::uint32_t>(entry->processId);
    setLastError(Error::Success);
    return true;
}

bool queryServiceConfig(const ServiceHandle& service, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t& bytesNeeded)
{
    const auto entry = queriedService(service, ServiceAccess::QueryConfig);
    if (!entry)
        return false;
    // Room for the header, the program bytes and a terminating NUL. For example, a 20-byte path
    // with a 16-byte header needs 37 bytes.
    const auto needed = static_cast<std::uint32_t>(sizeof(ConfigHeader) + entry->program.size() + 1);
    // A null or short buffer is the size probe: the call fails with InsufficientBuffer and
    // bytesNeeded says how much to allocate.
    if (!buffer || bufferSize < needed) {
        bytesNeeded = needed;
        return fail(Error::InsufficientBuffer);
    }
    const ConfigHeader header {kServiceWin32OwnProcess, entry->startType, kErrorControlNormal,
                               static_cast<std::uint32_t>(entry->program.size())};
    auto* bytes = static_cast<char*>(buffer);
    std::memcpy(bytes, &header, sizeof header);
    // The NUL is copied too, so the path can be read as a C string right after the header.
    std::memcpy(bytes + sizeof header, entry->program.c_str(), entry->program.size() + 1);
    bytesNeeded = needed;
    setLastError(Error::Success);
    return true;
}

// Copies the header out with memcpy, so the buffer need not be aligned for ConfigHeader. It must
// hold at least a header, laid out as queryServiceConfig fills it.
std::uint32_t startTypeOf(const void* configBuffer)
{
    ConfigHeader header {};
    std::memcpy(&header, configBuffer, sizeof header);
    return header.startType;
}

void* localAlloc(std::size_t bytes)
{
    // calloc zeroes the block; memory obtained here goes back through localFree.
    return std::calloc(1, bytes);
}

void localFree(void* memory)
{
    std::free(memory);
}

namespace {

bool startServiceUnaudited(const ServiceHandle& service)
{
    const auto* data = serviceHandle(service, ServiceAccess::Start);
    if (!data)
        return false;
    return updateService(data->serviceName, [](ServiceEntry& entry) -> ErrorCode {
        // A live recorded process refuses the start; a dead or recycled process id is simply
        // replaced.
        if (processAlive(entry))
            return Error::ServiceAlreadyRunning;
        if (entry.startType == StartType::Disabled)
            return Error::ServiceDisabled;
        if (entry.program.empty())
            return Error::FileNotFound;
        // The launch runs inside updateService, so the table lock is held until the program's pid
        // is known. The program receives the system root through its environment and writes its
        // output to a log named from its encoded service name.
        const auto launched =
            launchDetached(entry.program, entry.arguments, {"CORVO_SYSTEM_ROOT=" + systemRoot().string()},
                           systemRoot() / "logs" / (encodeName(foldCase(entry.name)) + ".log"));
        if (launched.error != Error::Success)
            return launched.error;
        // The start time ties the pid to this process, so processAlive can tell a later reuse of
        // the same id.
        entry.processId = launched.processId;
        entry.processStartTime = processStartTime(launched.processId);
        entry.stopRequested = false;
        return Error::Success;
    });
}

bool stopServiceUnaudited(const ServiceHandle& service)
{
    const auto* data = serviceHandle(service, ServiceAccess::Stop);
    if (!data)
        return false;
    return updateService(data->serviceName, [](ServiceEntry& entry) -> ErrorCode {
        if (!processAlive(entry))
            return Error::ServiceNotActive;
        if (entry.stopRequested)
            return Error::ServiceCannotAcceptControl; // already stopping
        // Only SIGTERM is sent, and nothing waits for the process. currentState shows StopPending
        // until the process is gone and Stopped after that; a failed kill counts as not active.
        if (::kill(static_cast<pid_t>(entry.processId), SIGTERM) != 0)
            return Error::ServiceNotActive;
        entry.stopRequested = true;
        return Error::Success;
    });
}

bool changeServiceStartTypeUnaudited(const ServiceHandle& service, std::uint32_t startType)
{
    const auto* data = serviceHandle(service, ServiceAccess::ChangeConfig);
    if (!data)
        return false;
    // Boot and system start are for drivers; a program's service takes automatic, demand or disabled.
    if (startType != StartType::Automatic && startType != StartType::Demand && startType != StartType::Disabled)
        return fail(Error::InvalidParameter);
    // Only the stored start type changes; a running process is left alone.
    return updateService(data->serviceName, [startType](ServiceEntry& entry) -> ErrorCode {
        entry.startType = startType;
        return Error::Success;
    });
}

} // namespace


// The name comes from the handle itself, so an invalid handle is logged with an empty name and
// InvalidHandle.
bool startService(const ServiceHandle& service)
{
    return audited("start", auditedName(service), startServiceUnaudited(service));
}

bool stopService(const ServiceHandle& service)
{
    return audited("stop", auditedName(service), stopServiceUnaudited(service));
}

bool changeServiceStartType(const ServiceHandle& service, std::uint32_t startType)
{
    // Disabled, and any value the change rejects, are logged as set-start-type.
    return audited(startType == StartType::Automatic ? "set-automatic"
                       : startType == StartType::Demand ? "set-manual"
                                                        : "set-start-type",
                   auditedName(service), changeServiceStartTypeUnaudited(service, startType));
}

} // namespace WinPlatform
