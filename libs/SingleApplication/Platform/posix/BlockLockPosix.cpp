#include "BlockLock.h"

#include <QDir>
#include <QFile>
#include <QSharedMemory>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SingleApp {

BlockLock::BlockLock(QSharedMemory& memory, const QString& blockName)
    : m_memory(memory)
    , m_path(QDir::tempPath() + QStringLiteral("/SingleApplication-") + blockName + QStringLiteral(".lock"))
{
}

BlockLock::~BlockLock()
{
#ifndef Q_OS_WIN
    if (m_fd >= 0)
        ::close(m_fd); // also drops a lock still held
#endif
}

#ifdef Q_OS_WIN

bool BlockLock::lockForSetup()
{
    return true;
}

bool BlockLock::lock()
{
    m_locked = m_memory.lock();
    return m_locked;
}

bool BlockLock::unlock()
{
    if (!m_memory.unlock())
        return false;
    m_locked = false;
    return true;
}

int BlockLock::errorCode() const
{
    return m_memory.error();
}

QString BlockLock::errorString() const
{
    return m_memory.errorString();
}

#else

namespace {

QString systemError(const QString& operation, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(operation, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool BlockLock::lockForSetup()
{
    return lock();
}

bool BlockLock::lock()
{
    if (m_locked)
        return true;

    if (m_fd < 0) {
        // Every user may take part when the guard is machine-wide, hence the open mode.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_errorCode = QSharedMemory::LockError;
            m_errorString = systemError(QStringLiteral("open"), m_path);
            return false;
        }
        static_cast<void>(::fchmod(m_fd, 0666)); // undo the umask; failing only affects other users
    }

    int result;
    do {
        result = ::flock(m_fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);

    if (result != 0) {
        m_errorCode = QSharedMemory::LockError;
        m_errorString = systemError(QStringLiteral("flock"), m_path);
        return false;
    }
    m_locked = true;
    return true;
}

bool BlockLock::unlock()
{
    if (!m_locked)
        return true;
    if (::flock(m_fd, LOCK_UN) != 0) {
        m_errorCode = QSharedMemory::LockError;
        m_errorString = systemError(QStringLiteral("unlock"), m_path);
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

#endif

} // namespace SingleApp
