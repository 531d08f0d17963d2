/*
 * Implements the installer's custom actions against the Platform seam. Two property writers store
 * an instance GUID and an install timestamp as installer properties and return the installer's
 * result code. Three senders post data and return 0. sendEvent gathers a record through
 * collectEventRecord, appends one timestamped event and posts it as an encoded JSON ticket through
 * sendEventTicket. sendSysInfo fills a SystemReport from registry and probe results and posts it
 * to the system ticket port, while sendPapInstall issues a GET to the affiliate URL only when a
 * visitor id property is set.
 */
#include "CustomActions.h"

#include "InstallerProperties.h"
#include "SystemReport.h"
#include "Text.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace setuphook {

std::string formatGuid(const Guid& g)
{
    // The 8-4-4-4-12 form is 36 characters plus the terminator, so 40 always fits.
    char text[40];
    // Braces widen each 16- and 8-bit field to unsigned so it matches %x, and the widths pad with
    // zeros: data2 of 0xA prints as "000a".
    std::snprintf(text, sizeof text, "%08" PRIx32 "-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1,
                  unsigned {g.data2}, unsigned {g.data3}, unsigned {g.data4[0]}, unsigned {g.data4[1]},
                  unsigned {g.data4[2]}, unsigned {g.data4[3]}, unsigned {g.data4[4]}, unsigned {g.data4[5]},
                  unsigned {g.data4[6]}, unsigned {g.data4[7]});
    return text;
}

std::string formatTimestamp(std::int64_t unixSeconds)
{
    return std::to_string(unixSeconds);
}

unsigned generateAndSetGuid(Platform& platform)
{
    const auto guid = platform.probes.newGuid();
    // When no GUID can be created, the property still gets a value: the NotAvailable marker rather
    // than an empty text.
    const std::u16string text = toUtf16(guid ? formatGuid(*guid) : std::string(NotAvailable));
    return platform.installer.setProperty(u"INSTANCE_ID", text.c_str());
}

unsigned setInstallTimestamp(Platform& platform)
{
    // The value is plain decimal seconds, with a leading minus sign when negative, e.g. 42 becomes
    // "42".
    const std::u16string text = toUtf16(formatTimestamp(platform.now()));
    return platform.installer.setProperty(u"REG_DATE", text.c_str());
}

InstallEventRecord collectEventRecord(Platform& platform)
{
    InstallEventRecord record;
    // Installer properties are applied last so they override the registry defaults read just
    // before them.
    record.admin = platform.probes.probeAdmin();
    // The product name picks the registry key of the defaults, so it is needed before they are read.
    record.productName = readProperty(platform.installer, u"ProductName");
    readRegistryDefaults(record, platform.registry);
    probeOsVersion(record, platform.probes);
    record.x64 = platform.probes.probeWow64();
    applyProperties(record, platform.installer);
    return record;
}

bool sendEventTicket(InstallEventRecord& record, Platform& platform)
{
    // Returning early here also guarantees that buildEventJson below yields a value, so
    // dereferencing json is only reached with events present.
    if (record.events.empty())
        return false;
    const std::int64_t now = platform.now();
    std::srand(static_cast<unsigned>(now));
    const auto json = buildEventJson(record);
    const auto body = record.encoder.encodeTicket(*json);
    // The endpoint list is replaced on every call, so it always holds exactly the event ticket
    // URL.
    record.endpoints.assign({ticketUrl(platform.endpoints.ticketHost, EventTicketPort)});
    platform.http.postTicket(record.endpoints.pickEndpoint(now), body);
    return true;
}

unsigned sendEvent(Platform& platform, EventType type)
{
    InstallEventRecord record = collectEventRecord(platform);
    // Exactly one event is sent, stamped with the current time; the send result is ignored and the
    // action reports 0.
    record.events.push_back({platform.now(), type});
    sendEventTicket(record, platform);
    return 0;
}

unsigned sendSysInfo(Platform& platform)
{
    SystemReport report = SystemReport::object();
    report["Client_version"] = readProperty(platform.installer, u"VERSION");
    EndpointList endpoints;
    endpoints.assign({ticketUrl(platform.endpoints.ticketHost, SystemTicketPort)});
    const TicketEncoder encoder {1};

    // probeVirtualMachine reads the WMI video caption from the report, so probeWmi must run before
    // it or both caption flags come out false.
    probeUac(report, platform.registry);
    probeWmi(report, platform.probes);
    probeFirewall(report, platform.probes);
    probeVirtualMachine(report, platform.probes);
    probeMachineId(report, platform.registry);

    const auto body = encoder.encodeTicket(writeReport(report));
    platform.http.postTicket(endpoints.pickEndpoint(platform.now()), body);
    return 0;
}

std::string papInstallUrl(const std::string& baseUrl, const std::string& visitorId, const std::string& orderId)
{
    // The values are percent-encoded so that a "&", "#" or space in them cannot add or cut query fields.
    // The order id sits inside a JSON string inside the query: escaped for the one, then encoded for the other.
    return baseUrl + "?visitorId=" + percentEncode(visitorId)
           + "&accountId=default1&tracking=1&url=&referrer=&getParams=&anchor=&isInIframe=&sale=[{\"ac\":"
             "\"installClient\",\"o\":\""
           + percentEncode(jsonEscape(orderId)) + "\"}]";
}

unsigned sendPapInstall(Platform& platform)
{
    // A property holding "_", the same text as the missing-campaign marker, counts as unset.
    auto readOrEmpty = [&platform](const char16_t* name) {
        std::u16string value = readPropertyWide(platform.installer, name);
        return value == u"_" ? std::u16string() : value;
    };
    const std::u16string visitorId = readOrEmpty(u"PAP_VISITORID");
    const std::u16string orderId = readOrEmpty(u"CV_USER_ID");
    // Without a visitor id no request is made, while an empty order id still sends the URL with an
    // empty "o" value.
    if (visitorId.empty())
        return 0;
    platform.http.getUrl(papInstallUrl(platform.endpoints.affiliateUrl, toUtf8(visitorId), toUtf8(orderId)));
    return 0;
}

} // namespace setuphook
