#pragma once

#include <QString>

class QSharedMemory;

namespace SingleApp {

// The cross-process lock of the instance block.
//
// On Windows this is the block's own lock (a named mutex that the system releases when a holder dies).
// Elsewhere Qt implements that lock with a System V semaphore that create() forcibly resets to "free"
// and that the creating process removes when it detaches, so with many processes starting at once two
// of them could hold it together. There the lock is an advisory lock on a file beside the block's key
// file instead: the kernel drops it when the holder exits or is killed, and because it is also held
// around creating, attaching and releasing the block, Qt's own semaphore is only ever touched by one
// process at a time.
class BlockLock
{
public:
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
#ifndef Q_OS_WIN
    bool openLockFile();
#endif

    QSharedMemory& m_memory;
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
    int m_errorCode = 0;
    QString m_errorString;
};

} // namespace SingleApp
