/*
 * Fills an InstallEventRecord in layers and serialises its events. readRegistryDefaults first
 * resets identity fields to "na" and campaign fields to "_", then overlays values from the
 * product's registry key. applyProperties then takes installer session properties, some
 * unconditionally and the vendor, distributor and campaign ones only when the session answers with
 * something other than the marker. probeOsVersion adds the OS id and build. buildEventJson emits
 * one object per event entry and leaves out members that still hold their markers.
 */
#include "InstallEventRecord.h"

#include "InstallerProperties.h"
#include "Text.h"

#include <nlohmann/json.hpp>

namespace setuphook {

namespace {

// The three vendor tables are indexed together with record.vendorIds: entry i gives the registry
// value name, installer property and JSON key for vendorIds[i], so all must keep five aligned
// entries.
constexpr const char* VendorRegistryNames[5] = {"VendorId", "VendorId1", "VendorId2", "VendorId3", "VendorId4"};
constexpr const char16_t* VendorProperties[5] = {u"VENDOR_ID", u"VENDOR_ID1", u"VENDOR_ID2", u"VENDOR_ID3",
                                                 u"VENDOR_ID4"};
constexpr const char* VendorKeys[5] = {"vendor_id", "vendor_id1", "vendor_id2", "vendor_id3", "vendor_id4"};

// Same scheme for record.campaign: entry i of each of the six-entry tables belongs to campaign[i].
constexpr const char* CampaignRegistryNames[6] = {"CV_UserID", "CV_Campaign", "CV_Content",
                                                  "CV_Medium", "CV_Source",   "CV_Term"};
constexpr const char16_t* CampaignProperties[6] = {u"CV_USER_ID", u"CV_CAMPAIGN", u"CV_CONTENT",
                                                   u"CV_MEDIUM",  u"CV_SOURCE",   u"CV_TERM"};
constexpr const char* CampaignKeys[6] = {"cv_user_id", "cv_campaign", "cv_content",
                                         "cv_medium",  "cv_source",   "cv_term"};

void setDefaults(InstallEventRecord& r)
{
    const std::string na = NotAvailable;
    const std::string none = NoCampaign;
    // Only these fields, the vendor ids and the campaign values are reset; productName, machineId,
    // osId, osBuild and oldVersion keep whatever they held.
    for (std::string* field : {&r.version, &r.instanceId, &r.registerDate, &r.distributorId})
        *field = na;
    for (auto& v : r.vendorIds)
        v = na;
    for (auto& c : r.campaign)
        c = none;
}

} // namespace

void readRegistryDefaults(InstallEventRecord& record, Registry& registry)
{
    setDefaults(record);
    // An empty product name reads the defaults straight from "SOFTWARE" instead of a subkey.
    const std::string path = record.productName.empty() ? "SOFTWARE" : "SOFTWARE\\" + record.productName;
    // The 32-bit view is tried first and the 64-bit view only when that fails; when neither opens,
    // the defaults set above stay.
    auto key = registry.openLocalMachine(path, RegistryView::Bits32);
    if (!key)
        key = registry.openLocalMachine(path, RegistryView::Bits64);
    if (!key)
        return;

    // A value that is missing or unreadable leaves the field at its default.
    auto read = [&key](const char* name, std::string& field) {
        if (auto value = key->text(name))
            field = std::move(*value);
    };
    read("InstanceId", record.instanceId);
    read("RegisterDate", record.registerDate);
    for (std::size_t i = 0; i < record.vendorIds.size(); ++i)
        read(VendorRegistryNames[i], record.vendorIds[i]);
    read("DistributorId", record.distributorId);
    read("Version", record.version);
    for (std::size_t i = 0; i < record.campaign.size(); ++i)
        read(CampaignRegistryNames[i], record.campaign[i]);
}

void applyProperties(InstallEventRecord& record, InstallerSession& session)
{
    // A property the session cannot answer keeps the registry default instead of blanking it.
    auto unlessEquals = [&session](const char16_t* name, const char* marker, std::string& field) {
        const auto value = tryReadProperty(session, name);
        if (!value)
            return;
        std::string text = toUtf8(*value);
        if (text != marker)
            field = std::move(text);
    };

    // These fields are overwritten without a check: a missing or unreadable property becomes empty
    // text and replaces the registry value, including instanceId and registerDate.
    record.productName = readProperty(session, u"ProductName");
    record.machineId = readProperty(session, u"MACHINE_ID");
    record.version = readProperty(session, u"VERSION");
    record.oldVersion = readProperty(session, u"OLD_VERSION");
    for (std::size_t i = 0; i < record.vendorIds.size(); ++i)
        unlessEquals(VendorProperties[i], NotAvailable, record.vendorIds[i]);
    unlessEquals(u"DISTRIBUTOR_ID", NotAvailable, record.distributorId);
    record.registerDate = readProperty(session, u"REG_DATE");
    record.instanceId = readProperty(session, u"INSTANCE_ID");
    for (std::size_t i = 0; i < record.campaign.size(); ++i)
        unlessEquals(CampaignProperties[i], NoCampaign, record.campaign[i]);
}

OsVersionTexts osVersionTexts(const FileVersion& version)
{
    // Major and minor are packed as major*100+minor, e.g. 6.1 gives 601 and 10.0 gives 1000; the
    // modulo keeps the result within 0..65535, so 700.0 gives 70000 % 65536 = 4464.
    const int osId = (version.major * 100 + version.minor) % 65536;
    // Build and revision join with a dot, e.g. 19041 and 1 give "19041.1".
    return {std::to_string(osId), std::to_string(version.build) + "." + std::to_string(version.revision)};
}

void probeOsVersion(InstallEventRecord& record, SystemProbes& probes)
{
    if (const auto version = probes.kernel32Version()) {
        auto texts = osVersionTexts(*version);
        record.osId = std::move(texts.osId);
        record.osBuild = std::move(texts.osBuild);
    }
}

std::optional<std::string> buildEventJson(const InstallEventRecord& record)
{
    // No events gives null instead of an empty array, and sendEventTicket relies on this to skip
    // sending.
    if (record.events.empty())
        return std::nullopt;

    // Members keep their insertion order: the ticket reader expects "client" last.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const EventEntry& entry : record.events) {
        nlohmann::ordered_json o;
        // Only time and event_type differ between objects; every other member repeats the record's
        // shared values.
        o["time"] = entry.time;
        o["version"] = record.version;
        o["machine_id"] = record.machineId;
        o["instance_id"] = record.instanceId;
        o["ms_os_id"] = record.osId;
        o["ms_sp_id"] = record.osBuild;
        o["x64"] = record.x64;
        o["admin"] = record.admin;
        o["register_date"] = record.registerDate;
        for (std::size_t i = 0; i < record.vendorIds.size(); ++i) {
            // Vendor ids still at "na" are left out rather than sent as the marker.
            if (record.vendorIds[i] != NotAvailable)
                o[VendorKeys[i]] = record.vendorIds[i];
        }
        if (record.distributorId != NotAvailable)
            o["distributor_id"] = record.distributorId;
        o["event_type"] = entry.eventType;
        // old_version is left out both when the property was empty and when it holds "na".
        if (!record.oldVersion.empty() && record.oldVersion != NotAvailable)
            o["old_version"] = record.oldVersion;
        for (std::size_t i = 0; i < record.campaign.size(); ++i) {
            // Campaign values still at "_" are left out, so an untouched campaign adds no members.
            if (record.campaign[i] != NoCampaign)
                o[CampaignKeys[i]] = record.campaign[i];
        }
        o["client"] = "CORVO_VPN";
        array.push_back(std::move(o));
    }
    // Values are written whole; texts arrive as valid UTF-8, and replacing guards against a stray byte.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace setuphook
