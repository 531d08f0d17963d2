#pragma once

// The custom actions behind the DLL's exports, written against the platform seam.

#include "InstallEventRecord.h"
#include "Platform.h"

#include <string>

namespace setuphook {

std::string formatGuid(const Guid& guid);          // 8-4-4-4-12 lower-case hex, no braces
std::string formatTimestamp(std::int64_t unixSeconds);

// Results: the installer's error code for the two property writers, always 0 for the senders.
unsigned generateAndSetGuid(Platform& platform);
unsigned setInstallTimestamp(Platform& platform);
unsigned sendEvent(Platform& platform, EventType type);
unsigned sendSysInfo(Platform& platform);
unsigned sendPapInstall(Platform& platform);

// Steps of sendEvent, exposed for the tests.
InstallEventRecord collectEventRecord(Platform& platform);
bool sendEventTicket(InstallEventRecord& record, Platform& platform);
std::string papInstallUrl(const std::string& baseUrl, const std::string& visitorId, const std::string& orderId);

// The installer runs our code in its own process: an exception unwinding out of an export would end the
// installation (or the installer). The senders therefore report success whatever happened, and the two
// property writers report the installer's "function failed" code.
inline constexpr unsigned ErrorFunctionFailed = 1627;

template<class Action>
unsigned guardReporting(Action&& action) noexcept
{
    try {
        action();
    } catch (...) {
    }
    return 0;
}

template<class Action>
unsigned guardPropertyWriter(Action&& action) noexcept
{
    try {
        return action();
    } catch (...) {
        return ErrorFunctionFailed;
    }
}

} // namespace setuphook
