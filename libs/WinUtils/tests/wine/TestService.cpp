// A minimal Windows service for the wine tests: reports running at once and stops on request.
// Started by hand with "touch <file>" it creates that file and exits (a launch probe for the shell tests).
// "start-type <service> [auto|demand]" prints a service's start type or changes it: wine's sc has no
// "qc" or "config", and the client's test changes the start type behind the client's back.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace {

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;

void report(DWORD state)
{
    SERVICE_STATUS status {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWaitHint = 1000;
    ::SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, LPVOID, LPVOID)
{
    if (code == SERVICE_CONTROL_STOP) {
        report(SERVICE_STOP_PENDING);
        ::SetEvent(g_stopEvent);
        return NO_ERROR;
    }
    return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI serviceMain(DWORD, LPWSTR*)
{
    g_statusHandle = ::RegisterServiceCtrlHandlerExW(L"", control, nullptr);
    if (!g_statusHandle)
        return;
    g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_RUNNING);
    ::WaitForSingleObject(g_stopEvent, INFINITE);
    report(SERVICE_STOPPED);
}

const wchar_t* startTypeName(DWORD type)
{
    switch (type) {
    case SERVICE_AUTO_START:
        return L"auto";
    case SERVICE_DEMAND_START:
        return L"demand";
    case SERVICE_DISABLED:
        return L"disabled";
    default:
        return L"other";
    }
}

// Prints the start type, or sets it when a new one is given; 0 on success.
int startType(const wchar_t* serviceName, const wchar_t* newType)
{
    const SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return 2;
    int rc = 3;
    if (const SC_HANDLE service = ::OpenServiceW(manager, serviceName, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG)) {
        if (newType) {
            const DWORD type = std::wcscmp(newType, L"auto") == 0 ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
            rc = ::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, type, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr)
                ? 0
                : 4;
        } else {
            DWORD needed = 0;
            ::QueryServiceConfigW(service, nullptr, 0, &needed);
            auto* config = static_cast<QUERY_SERVICE_CONFIGW*>(::LocalAlloc(LMEM_FIXED, needed));
            if (config && ::QueryServiceConfigW(service, config, needed, &needed)) {
                std::wprintf(L"%ls\n", startTypeName(config->dwStartType));
                rc = 0;
            }
            ::LocalFree(config);
        }
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return rc;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv && argc >= 3 && std::wcscmp(argv[1], L"touch") == 0) {
        const HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        ::CloseHandle(file);
        return 0;
    }
    if (argv && argc >= 3 && std::wcscmp(argv[1], L"start-type") == 0)
        return startType(argv[2], argc >= 4 ? argv[3] : nullptr);
    wchar_t name[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
