#pragma once

// Locks shared between processes.

#include <WinUtils/Platform/Errors.h>

#include <cstdint>
#include <string>

namespace WinPlatform {

// A mutex that processes share by name (CreateMutexW, in the session's namespace unless the name says
// "Global\"). The system releases it when its holder ends, however that happens, and the next lock()
// learns of it (WAIT_ABANDONED): whatever the mutex guarded may have been left half-written.
// The POSIX stand-in keeps it as an advisory file lock in the system root's "mutexes" folder; the kernel
// drops that lock with its holder too, without telling anyone.
class NamedMutex
{
public:
    enum class LockResult {
        Acquired,
        Abandoned, // acquired from a holder that ended without unlocking
        Failed,    // error in lastError()
    };

    explicit NamedMutex(std::u16string name);
    ~NamedMutex(); // unlocks when still locked
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits as long as another process (or thread) holds it. Not recursive: lock() while locked fails
    // with Error::InvalidParameter.
    LockResult lock();
    bool unlock();
    bool isLocked() const { return m_locked; }

private:
    bool open();

    std::u16string m_name;
    std::intptr_t m_handle = 0; // HANDLE on Windows, file descriptor + 1 in the stand-in
    bool m_locked = false;
};

} // namespace WinPlatform
