/*
 * Implements the named mutex on POSIX as an exclusive flock on one file per encoded name under the
 * system root's mutexes directory. Processes that use the same name therefore contend for the same
 * lock. open creates the file lazily, lock opens on demand and blocks until the lock is held, and
 * unlock releases it.
 */
#include "StandInInternal.h"

#include <WinUtils/Platform/Sync.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace WinPlatform {

namespace fs = std::filesystem;

NamedMutex::NamedMutex(std::u16string name)
    : m_name(std::move(name))
{
}

NamedMutex::~NamedMutex()
{
    if (m_handle)
        ::close(static_cast<int>(m_handle - 1)); // also drops a lock still held
}

bool NamedMutex::open()
{
    if (m_handle)
        return true;
    const fs::path dir = StandIn::systemRoot() / "mutexes";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const int fd = ::open((dir / StandIn::Detail::encodeName(toUtf8(m_name))).c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                          0644);
    if (fd < 0) {
        setLastError(errno == EACCES ? Error::AccessDenied : Error::PathNotFound);
        return false;
    }
    // The descriptor is stored plus one, so that descriptor 0 is not mistaken for the unopened
    // value 0.
    m_handle = fd + 1;
    return true;
}

NamedMutex::LockResult NamedMutex::lock()
{
    if (m_locked) {
        setLastError(Error::InvalidParameter);
        return LockResult::Failed;
    }
    if (!open())
        return LockResult::Failed;
    int result;
    do {
        // The wait is retried when a signal interrupts it; any other failure is reported as
        // InvalidHandle.
        result = ::flock(static_cast<int>(m_handle - 1), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        setLastError(Error::InvalidHandle);
        return LockResult::Failed;
    }
    m_locked = true;
    return LockResult::Acquired;
}

bool NamedMutex::unlock()
{
    if (!m_locked)
        return true;
    if (::flock(static_cast<int>(m_handle - 1), LOCK_UN) != 0) {
        setLastError(Error::InvalidHandle);
        return false;
    }
    m_locked = false;
    return true;
}

} // namespace WinPlatform
