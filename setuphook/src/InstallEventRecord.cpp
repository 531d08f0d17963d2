#include "InstallEventRecord.h"

#include "InstallerProperties.h"
#include "Text.h"

namespace setuphook {

namespace {

constexpr const char* VendorRegistryNames[5] = {"VendorId", "VendorId1", "VendorId2", "VendorId3", "VendorId4"};
constexpr const char16_t* VendorProperties[5] = {u"VENDOR_ID", u"VENDOR_ID1", u"VENDOR_ID2", u"VENDOR_ID3",
                                                 u"VENDOR_ID4"};
constexpr const char* VendorKeys[5] = {"vendor_id", "vendor_id1", "vendor_id2", "vendor_id3", "vendor_id4"};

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
    for (std::string* field : {&r.version, &r.instanceId, &r.registerDate, &r.distributorId})
        *field = na;
    for (auto& v : r.vendorIds)
        v = na;
    for (auto& c : r.campaign)
        c = none;
}

// Writes `"key":"<value>",`. Values are escaped and written whole: they come from installer properties
// and registry values, and a quote, a backslash or a control character must not break the ticket, nor
// may a long value be cut or dropped.
void appendText(std::string& out, const char* key, const std::string& value)
{
    out += '"';
    out += key;
    out += "\":\"";
    out += jsonEscape(value);
    out += "\",";
}

void appendBare(std::string& out, const char* key, const std::string& value)
{
    out += '"';
    out += key;
    out += "\":";
    out += value;
    out += ',';
}

} // namespace

void readRegistryDefaults(InstallEventRecord& record, Registry& registry)
{
    setDefaults(record);
    const std::string path = record.productName.empty() ? "SOFTWARE" : "SOFTWARE\\" + record.productName;
    auto key = registry.openLocalMachine(path, RegistryView::Bits32);
    if (!key)
        key = registry.openLocalMachine(path, RegistryView::Bits64);
    if (!key)
        return;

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
    const int osId = (version.major * 100 + version.minor) % 65536;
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
    if (record.events.empty())
        return std::nullopt;

    std::string out = "[";
    for (const EventEntry& entry : record.events) {
        out += '{';
        appendBare(out, "time", std::to_string(entry.time));
        appendText(out, "version", record.version);
        appendText(out, "machine_id", record.machineId);
        appendText(out, "instance_id", record.instanceId);
        appendText(out, "ms_os_id", record.osId);
        appendText(out, "ms_sp_id", record.osBuild);
        appendBare(out, "x64", record.x64 ? "true" : "false");
        appendBare(out, "admin", record.admin ? "true" : "false");
        appendText(out, "register_date", record.registerDate);
        for (std::size_t i = 0; i < record.vendorIds.size(); ++i) {
            if (record.vendorIds[i] != NotAvailable)
                appendText(out, VendorKeys[i], record.vendorIds[i]);
        }
        if (record.distributorId != NotAvailable)
            appendText(out, "distributor_id", record.distributorId);
        appendBare(out, "event_type", std::to_string(entry.eventType));
        if (!record.oldVersion.empty() && record.oldVersion != NotAvailable)
            appendText(out, "old_version", record.oldVersion);
        for (std::size_t i = 0; i < record.campaign.size(); ++i) {
            if (record.campaign[i] != NoCampaign)
                appendText(out, CampaignKeys[i], record.campaign[i]);
        }
        appendText(out, "client", "CORVO_VPN");
        out.back() = '}';
        out += ',';
    }
    out.back() = ']';
    return out;
}

} // namespace setuphook
