#include <SingleApplication/BlockLock.h>

#include <WinUtils/Platform/Sync.h> // the Windows member's type, never used here

#include <QDir>
#include <QFile>
#include <QSharedMemory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SingleApp {

BlockLock::BlockLock(QSharedMemory& memory, const QString& blockName)
    : m_memory(memory)
    , m_path(QDir::tempPath() + QStringLiteral("/SingleApplication-") + blockName + QStringLiteral(".lock"))
{
    m_memory.setKey(blockName);
}

BlockLock::~BlockLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // also drops a lock still held
}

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

} // namespace SingleApp
