#pragma once

#include <QString>

#include <memory>

class QSharedMemory;

namespace WinPlatform {
class NamedMutex;
}

namespace SingleApp {

// The cross-process lock of the instance block, held around creating, attaching and releasing the block
// and around every change of it, in place of Qt's own lock of the block.
//
// On Windows Qt's lock is a counting semaphore that stays taken when its holder dies, so every later start
// would wait for it forever. There the lock is a named mutex beside the block, which the system releases
// when its holder dies and which tells the next holder (logged); the block is opened by its native key, the
// name Qt derives from the block name, so it is the same block without Qt's semaphore.
// Elsewhere Qt's lock is a System V semaphore that create() forcibly resets to "free", so two processes
// could hold it together. There the lock is an advisory lock on a file beside the block's key file, which
// the kernel drops when the holder exits or is killed; Qt's semaphore, still used inside create() and
// attach() there (Qt refuses native keys with it), is then only touched by one process at a time.
class BlockLock
{
public:
    // Gives `memory` the block's key, the way this system's lock expects.
    BlockLock(QSharedMemory& memory, const QString& blockName);
    ~BlockLock();
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    // Taken before the block is created or attached. Without a separate lock this does nothing.
    bool lockForSetup();
    bool lock();
    bool unlock();
    bool isLocked() const { return m_locked; }

    // The failure of the last operation, in the block's error numbering.
    int errorCode() const;
    QString errorString() const;

private:
    bool openLockFile(); // the file of the POSIX side

    QSharedMemory& m_memory;
    QString m_path;
    std::unique_ptr<WinPlatform::NamedMutex> m_mutex; // Windows
    int m_fd = -1;
    bool m_locked = false;
    int m_errorCode = 0;
    QString m_errorString;
};

} // namespace SingleApp
