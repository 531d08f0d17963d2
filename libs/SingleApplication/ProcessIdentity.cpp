#include "ProcessIdentity.h"

#include <WinUtils/Platform/System.h>

namespace SingleApp {

QString currentUserName()
{
    if (const auto name = WinPlatform::currentUserName())
        return QString::fromStdU16String(*name);
    // The account database did not answer; the login's own variable (Windows, then POSIX) is what is left.
    return qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
}

bool processIsRunning(qint64 processId)
{
    return WinPlatform::processRunning(processId);
}

} // namespace SingleApp
