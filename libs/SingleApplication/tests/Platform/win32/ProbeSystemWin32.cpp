/*
 * Serves the same needs on Windows: a process is paused or resumed by suspending or resuming each
 * of its threads, wine shows through an export of ntdll, and the file limit and FIFOs are
 * unavailable, so those calls return false.
 */
#include "../../ProbeSystem.h"

#include <windows.h>

#include <tlhelp32.h>

namespace ProbeSystem {

namespace {

// Windows suspends threads, not processes: every thread of the process, one by one.
bool forEachThread(qint64 processId, DWORD(WINAPI* action)(HANDLE))
{
    // A thread snapshot lists the threads of every process, hence the owner filter below.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    bool failed = false;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != static_cast<DWORD>(processId))
            continue;
        const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        // Both calls return (DWORD)-1 on failure; one thread that fails or can't be opened makes
        // the result false, yet the others are still handled.
        if (!thread || action(thread) == static_cast<DWORD>(-1))
            failed = true;
        if (thread)
            ::CloseHandle(thread);
        any = true;
    }
    ::CloseHandle(snapshot);
    // A process with no thread in the snapshot also yields false.
    return any && !failed;
}

} // namespace

bool lowerOpenFileLimit(int)
{
    return false;
}

bool pauseProcess(qint64 processId)
{
    return forEachThread(processId, ::SuspendThread);
}

bool resumeProcess(qint64 processId)
{
    return forEachThread(processId, ::ResumeThread);
}

bool blockLockIsAFile()
{
    return false;
}

bool blockOutlivesItsProcesses()
{
    return false;
}

bool runningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

bool makeFifo(const QString&)
{
    return false;
}

} // namespace ProbeSystem
