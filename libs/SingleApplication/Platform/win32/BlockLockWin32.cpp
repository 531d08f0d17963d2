#include <SingleApplication/BlockLock.h>

#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/Sync.h>

#include <QSharedMemory>

namespace SingleApp {

// The mutex lives in the session's namespace, like the block itself.
BlockLock::BlockLock(QSharedMemory& memory, const QString& blockName)
    : m_memory(memory)
    , m_path(QStringLiteral("SingleApplication-") + blockName + QStringLiteral(".lock"))
    , m_mutex(std::make_unique<WinPlatform::NamedMutex>(m_path.toStdU16String()))
{
    m_memory.setKey(blockName);
    m_memory.setNativeKey(m_memory.nativeKey());
}

BlockLock::~BlockLock() = default; // the mutex unlocks itself

// Qt's own lock of the block is a counting semaphore that stays taken when its holder dies, and every later
// start would wait for it forever. The named mutex is released by the system and tells the next holder.
bool BlockLock::lockForSetup()
{
    return lock();
}

bool BlockLock::lock()
{
    if (m_locked)
        return true;
    switch (m_mutex->lock()) {
    case WinPlatform::NamedMutex::LockResult::Acquired:
        break;
    case WinPlatform::NamedMutex::LockResult::Abandoned:
        // The block may be half-written; its consistency check decides what to keep.
        qWarning("SingleApplication: The previous holder of the block lock ended without releasing it. "
                 "Taking the lock over.");
        break;
    case WinPlatform::NamedMutex::LockResult::Failed:
        m_errorCode = QSharedMemory::LockError;
        m_errorString = QStringLiteral("lock %1: %2").arg(
            m_path, QString::fromStdU16String(WinPlatform::errorMessage(WinPlatform::lastError())));
        return false;
    }
    m_locked = true;
    return true;
}

bool BlockLock::unlock()
{
    if (!m_locked)
        return true;
    if (!m_mutex->unlock()) {
        m_errorCode = QSharedMemory::LockError;
        m_errorString = QStringLiteral("unlock %1: %2").arg(
            m_path, QString::fromStdU16String(WinPlatform::errorMessage(WinPlatform::lastError())));
        return false;
    }
    m_locked = false;
    return true;
}

int BlockLock::errorCode() const
{
    return m_errorCode;
}

QString BlockLock::errorString() const
{
    return m_errorString;
}

} // namespace SingleApp
