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

} // namespace setuphook
