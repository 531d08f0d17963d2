#pragma once

// The service control manager: handles, status and configuration queries, start, stop and start type.
// Every failing call returns false (or an empty handle) and leaves the reason in lastError().

#include <WinUtils/Platform/Errors.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace WinPlatform {

namespace ScmAccess {
inline constexpr std::uint32_t Connect = 0x0001; // SC_MANAGER_CONNECT
} // namespace ScmAccess

namespace ServiceAccess {
inline constexpr std::uint32_t QueryConfig = 0x0001;  // SERVICE_QUERY_CONFIG
inline constexpr std::uint32_t ChangeConfig = 0x0002; // SERVICE_CHANGE_CONFIG
inline constexpr std::uint32_t QueryStatus = 0x0004;  // SERVICE_QUERY_STATUS
inline constexpr std::uint32_t Start = 0x0010;        // SERVICE_START
inline constexpr std::uint32_t Stop = 0x0020;         // SERVICE_STOP
} // namespace ServiceAccess

namespace ServiceState {
inline constexpr std::uint32_t Stopped = 1;
inline constexpr std::uint32_t StartPending = 2;
inline constexpr std::uint32_t StopPending = 3;
inline constexpr std::uint32_t Running = 4;
inline constexpr std::uint32_t ContinuePending = 5;
inline constexpr std::uint32_t PausePending = 6;
inline constexpr std::uint32_t Paused = 7;
} // namespace ServiceState

namespace StartType {
inline constexpr std::uint32_t Boot = 0;
inline constexpr std::uint32_t System = 1;
inline constexpr std::uint32_t Automatic = 2;
inline constexpr std::uint32_t Demand = 3; // "manual"
inline constexpr std::uint32_t Disabled = 4;
} // namespace StartType

// A service control manager or service handle; closed (CloseServiceHandle) when it goes out of scope.
class ServiceHandle
{
public:
    ServiceHandle() noexcept = default;
    explicit ServiceHandle(void* native) noexcept : m_native(native) {}
    ~ServiceHandle();
    ServiceHandle(ServiceHandle&& other) noexcept : m_native(other.m_native) { other.m_native = nullptr; }
    ServiceHandle& operator=(ServiceHandle&& other) noexcept;
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    explicit operator bool() const noexcept { return m_native != nullptr; }
    void* native() const noexcept { return m_native; }

private:
    void* m_native = nullptr;
};

struct ServiceStatus
{
    std::uint32_t currentState = 0;
    std::uint32_t processId = 0;
};

// OpenSCManagerW on the local machine.
ServiceHandle openServiceManager(std::uint32_t access);

// OpenServiceW. Rights beyond querying need an elevated (administrator) process.
ServiceHandle openService(const ServiceHandle& manager, std::u16string_view name, std::uint32_t access);

// QueryServiceStatusEx with SC_STATUS_PROCESS_INFO.
bool queryServiceStatus(const ServiceHandle& service, ServiceStatus& status);

// QueryServiceConfigW. Too small a buffer (or none) fails with Error::InsufficientBuffer and reports the
// needed size; the caller then allocates with localAlloc and asks again. startTypeOf reads the start
// type out of a filled buffer.
bool queryServiceConfig(const ServiceHandle& service, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t& bytesNeeded);
std::uint32_t startTypeOf(const void* configBuffer);
void* localAlloc(std::size_t bytes);
void localFree(void* memory);

// StartServiceW without arguments.
bool startService(const ServiceHandle& service);

// ControlService with SERVICE_CONTROL_STOP; does not wait for the service to stop.
bool stopService(const ServiceHandle& service);

// ChangeServiceConfigW changing the start type only.
bool changeServiceStartType(const ServiceHandle& service, std::uint32_t startType);

} // namespace WinPlatform
