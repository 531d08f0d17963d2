#include "ProcessIdentity.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <WinUtils/Platform/System.h>
#else
#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace SingleApp {

#ifdef Q_OS_WIN

QString currentUserName()
{
    if (const auto name = WinPlatform::currentUserName())
        return QString::fromStdU16String(*name);
    return qEnvironmentVariable("USERNAME");
}

bool processIsRunning(qint64)
{
    // The system frees the block with its last handle, so a dead primary never leaves one behind.
    return true;
}

#else

QString currentUserName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

bool processIsRunning(qint64 processId)
{
    if (processId <= 0 || processId != static_cast<pid_t>(processId))
        return false;

    if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)
        return false;

    // An unreaped process still answers kill(); its state letter follows the command in parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && (line.at(end + 2) == 'Z' || line.at(end + 2) == 'X'))
            return false;
    }
    return true;
}

#endif

} // namespace SingleApp
