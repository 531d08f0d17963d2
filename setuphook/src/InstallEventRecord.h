#pragma once

#include "Platform.h"
#include "TicketTransport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace setuphook {

inline constexpr char NotAvailable[] = "na";   // missing identity value
inline constexpr char NoCampaign[] = "_";      // missing campaign value

struct EventEntry
{
    std::int64_t time = 0;
    std::int32_t eventType = 0;
};

enum EventType : std::int32_t {
    InstallationStarted = 301,
    InstallationFinished = 302,
    VersionInstalled = 303,
    VersionUninstalled = 304,
    VersionUpdated = 305,
    VersionAlreadyInstalled = 306,
};

// Texts are UTF-8.
struct InstallEventRecord
{
    std::string productName;
    std::string version;
    std::string machineId;
    std::string instanceId;
    std::string osId;
    std::string osBuild;
    bool x64 = false;
    bool admin = false;
    std::string registerDate;
    std::array<std::string, 5> vendorIds;   // vendor_id, vendor_id1 .. vendor_id4
    std::string distributorId;
    std::string oldVersion;
    std::array<std::string, 6> campaign;    // cv_user_id, cv_campaign, cv_content, cv_medium, cv_source, cv_term
    std::vector<EventEntry> events;
    EndpointList endpoints;
    TicketEncoder encoder {1};
};

// "SOFTWARE\<product name>" in the 32-bit view, else the 64-bit view; defaults when neither opens
// or a value cannot be read.
void readRegistryDefaults(InstallEventRecord& record, Registry& registry);
void applyProperties(InstallEventRecord& record, InstallerSession& session);

struct OsVersionTexts
{
    std::string osId;
    std::string osBuild;
};
OsVersionTexts osVersionTexts(const FileVersion& version);
// OS id and OS build from kernel32's file version; both stay as they are when it cannot be read.
void probeOsVersion(InstallEventRecord& record, SystemProbes& probes);

// One line of JSON, one object per entry; null when the record has no events.
std::optional<std::string> buildEventJson(const InstallEventRecord& record);

} // namespace setuphook
