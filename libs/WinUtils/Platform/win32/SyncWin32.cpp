/*
 * Implements the named mutex with a Win32 named mutex object, created or opened by name on the
 * first lock and kept in m_handle as an integer. lock waits without a time limit and reports an
 * abandoned mutex separately, while still counting it as owned. The destructor releases a held
 * lock before it closes the handle.
 */
#include <WinUtils/Platform/Sync.h>

#include <windows.h>

namespace WinPlatform {

namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

NamedMutex::NamedMutex(std::u16string name)
    : m_name(std::move(name))
{
}

NamedMutex::~NamedMutex()
{
    if (m_locked)
        unlock();
    if (m_handle)
        ::CloseHandle(handleOf(m_handle));
}

bool NamedMutex::open()
{
    if (m_handle)
        return true;
    // Opens the existing mutex of that name, or creates it unowned.
    const HANDLE handle = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(m_name.c_str()));
    if (!handle)
        return false;
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

NamedMutex::LockResult NamedMutex::lock()
{
    if (m_locked) {
        ::SetLastError(Error::InvalidParameter);
        return LockResult::Failed;
    }
    if (!open())
        return LockResult::Failed;
    // With INFINITE the call returns only once the mutex is owned or the wait fails.
    switch (::WaitForSingleObject(handleOf(m_handle), INFINITE)) {
    case WAIT_OBJECT_0:
        m_locked = true;
        return LockResult::Acquired;
    // The previous owner ended without releasing the mutex; ownership passes to this thread all
    // the same.
    case WAIT_ABANDONED:
        m_locked = true;
        return LockResult::Abandoned;
    // WaitForSingleObject has already set the last error.
    case WAIT_FAILED:
        return LockResult::Failed;
    default:
        ::SetLastError(Error::InvalidHandle);
        return LockResult::Failed;
    }
}

bool NamedMutex::unlock()
{
    if (!m_locked)
        return true;
    if (!::ReleaseMutex(handleOf(m_handle)))
        return false;
    m_locked = false;
    return true;
}

} // namespace WinPlatform
