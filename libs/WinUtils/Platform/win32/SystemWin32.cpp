/*
 * Answers the same system queries as the POSIX build through Win32: the user name, process
 * liveness, the CPUID hypervisor bit, the thread execution state, raising a window and committing
 * a file to disk.
 */
#include <WinUtils/Platform/System.h>

#include <windows.h>

#include <io.h>

#include <cpuid.h>

namespace WinPlatform {

std::optional<std::u16string> currentUserName()
{
    // 257 units fit the longest user name of 256 characters plus the terminator.
    wchar_t buffer[257] = {};
    DWORD size = 257;
    if (!::GetUserNameW(buffer, &size))
        return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

bool processRunning(std::int64_t processId)
{
    // Process ids are 32-bit DWORDs, so larger values cannot name a process.
    if (processId <= 0 || processId > 0xFFFFFFFFll)
        return false;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                         static_cast<DWORD>(processId));
    // Access denied means the process exists but may not be queried by this one, so it counts as
    // running; any other failure counts as not running.
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A zero-timeout wait times out only while the process has not exited.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

bool hypervisorPresent()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (ecx & (1u << 31)) != 0;
}

std::uint32_t setThreadExecutionState(std::uint32_t flags)
{
    return ::SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
}

bool restoreAndBringToFront(std::uintptr_t windowHandle)
{
    const auto window = reinterpret_cast<HWND>(windowHandle);
    ::ShowWindow(window, SW_RESTORE);
    // Windows lets only the foreground thread raise windows; borrowing its input state for the moment
    // lets a second start (or the tray) bring the program to the front.
    const DWORD foregroundThread = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    const DWORD ownThread = ::GetCurrentThreadId();
    const bool attach = foregroundThread != 0 && foregroundThread != ownThread;
    if (attach)
        ::AttachThreadInput(ownThread, foregroundThread, TRUE);
    const BOOL raised = ::BringWindowToTop(window);
    if (attach)
        ::AttachThreadInput(ownThread, foregroundThread, FALSE);
    return raised != FALSE;
}

bool syncToDisk(int fileDescriptor)
{
    // _commit flushes the file behind the C runtime descriptor to disk; 0 means success.
    return ::_commit(fileDescriptor) == 0;
}

} // namespace WinPlatform
