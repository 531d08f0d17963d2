/*
 * Serves the probe's system needs through POSIX calls: the soft open-file limit, SIGSTOP and
 * SIGCONT for a whole process, and mkfifo with owner-only access; here the lock is a file and the
 * block outlives its processes.
 */
#include "../../ProbeSystem.h"

#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ProbeSystem {

bool lowerOpenFileLimit(int count)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // Only the soft limit moves, so a count above the hard limit makes setrlimit fail.
    limit.rlim_cur = static_cast<rlim_t>(count);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool pauseProcess(qint64 processId)
{
    return ::kill(static_cast<pid_t>(processId), SIGSTOP) == 0;
}

bool resumeProcess(qint64 processId)
{
    return ::kill(static_cast<pid_t>(processId), SIGCONT) == 0;
}

bool blockLockIsAFile()
{
    return true;
}

bool blockOutlivesItsProcesses()
{
    return true;
}

bool runningUnderWine()
{
    return false;
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace ProbeSystem
