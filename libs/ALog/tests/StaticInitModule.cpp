/*
 * Logs one Info record from a file-scope object's constructor during static initialisation, and
 * logs again through the same module on request.
 */
#include "StaticInitModule.h"

#include <ALog/ALog.h>

ALOG_MODULE("StaticInit");

namespace {

struct LogsDuringStaticInitialisation
{
    LogsDuringStaticInitialisation() { LOG_INFO << "logged during static initialisation"; }
};

const LogsDuringStaticInitialisation logsDuringStaticInitialisation;

} // namespace

void logAgainFromStaticInitModule()
{
    LOG_INFO << "logged again";
}
