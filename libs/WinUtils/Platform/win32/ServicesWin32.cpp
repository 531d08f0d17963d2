/*
 * Wraps the service control manager. ServiceHandle owns an SC_HANDLE and closes it on destruction,
 * and the open functions produce such handles. The query and control functions take a handle and
 * return the Win32 success flag, leaving details in the thread's last error. Reading the
 * configuration uses two calls, with localAlloc and localFree providing the buffer in between.
 */
#include <WinUtils/Platform/Services.h>

#include <windows.h>

#include <string>

namespace WinPlatform {

namespace {

SC_HANDLE handleOf(const ServiceHandle& handle)
{
    return static_cast<SC_HANDLE>(handle.native());
}

} // namespace

ServiceHandle::~ServiceHandle()
{
    if (m_native) {
        // Closing must not disturb the error the caller is about to report.
        const DWORD error = ::GetLastError();
        ::CloseServiceHandle(static_cast<SC_HANDLE>(m_native));
        ::SetLastError(error);
    }
}

ServiceHandle openServiceManager(std::uint32_t access)
{
    return ServiceHandle(::OpenSCManagerW(nullptr, nullptr, access));
}

ServiceHandle openService(const ServiceHandle& manager, std::u16string_view name, std::uint32_t access)
{
    // Widens the UTF-16 units to wchar_t, which is 16 bits on Windows.
    const std::wstring serviceName(name.begin(), name.end());
    return ServiceHandle(::OpenServiceW(handleOf(manager), serviceName.c_str(), access));
}

bool queryServiceStatus(const ServiceHandle& service, ServiceStatus& status)
{
    // SERVICE_STATUS_PROCESS also carries the process id, which is copied into status along with
    // the state.
    SERVICE_STATUS_PROCESS process {};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(handleOf(service), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&process),
                                sizeof process, &needed))
        return false;
    status.currentState = process.dwCurrentState;
    status.processId = process.dwProcessId;
    return true;
}

bool queryServiceConfig(const ServiceHandle& service, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t& bytesNeeded)
{
    DWORD needed = 0;
    const BOOL ok = ::QueryServiceConfigW(handleOf(service), static_cast<LPQUERY_SERVICE_CONFIGW>(buffer),
                                          bufferSize, &needed);
    // bytesNeeded is set even on failure; after a call with too small a buffer it holds the size
    // to allocate.
    bytesNeeded = needed;
    return ok != FALSE;
}

// configBuffer must hold a configuration filled by a successful queryServiceConfig.
std::uint32_t startTypeOf(const void* configBuffer)
{
    return static_cast<const QUERY_SERVICE_CONFIGW*>(configBuffer)->dwStartType;
}

void* localAlloc(std::size_t bytes)
{
    // LPTR gives zero-filled fixed memory, or null on failure.
    return ::LocalAlloc(LPTR, bytes);
}

void localFree(void* memory)
{
    if (memory)
        ::LocalFree(memory);
}

bool startService(const ServiceHandle& service)
{
    return ::StartServiceW(handleOf(service), 0, nullptr) != FALSE;
}

bool stopService(const ServiceHandle& service)
{
    SERVICE_STATUS status {};
    // The status the service reports back is discarded.
    return ::ControlService(handleOf(service), SERVICE_CONTROL_STOP, &status) != FALSE;
}

bool changeServiceStartType(const ServiceHandle& service, std::uint32_t startType)
{
    // SERVICE_NO_CHANGE and the null pointers leave every setting but the start type as it is.
    return ::ChangeServiceConfigW(handleOf(service), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        != FALSE;
}

} // namespace WinPlatform
