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

// The file lives in a folder every user may write to (the temporary folder), so whatever is found under
// its name may have been planted: a link is never followed, anything but a plain file is refused, and a
// read-only descriptor is all flock() needs, so the file never has to be writable by others. Without
// O_CREAT first, because the kernel may refuse O_CREAT on another user's file in a sticky folder
// (protected_regular) while opening it plainly works.
int openPlainFile(const QByteArray& path)
{
    constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), Flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), Flags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST)
                continue; // another process created it in between
        }
        if (fd < 0)
            return -1;

        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        // Readable by every user, so that a machine-wide guard works whatever the creator's umask was.
        if (status.st_uid == ::geteuid())
            static_cast<void>(::fchmod(fd, (status.st_mode & 0644) | 0444));
        return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool BlockLock::openLockFile()
{
    m_fd = openPlainFile(QFile::encodeName(m_path));
    if (m_fd >= 0)
        return true;
    m_errorCode = QSharedMemory::LockError;
    m_errorString = systemError(QStringLiteral("open"), m_path);
    return false;
}

bool BlockLock::lockForSetup()
{
    return lock();
}

bool BlockLock::lock()
{
    if (m_locked)
        return true;

    if (m_fd < 0 && !openLockFile())
        return false;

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
