/*
 * Builds the system report as a JSON object whose members each come from one probe. Every probe
 * reads its source through the platform seam and hands the result to an add function, which keeps
 * the classification logic free of the operating system. addUac turns three policy numbers into a
 * UAC label, addWmi copies the WMI facts under "WMI", and addFirewall nests one object per
 * firewall profile. addVirtualMachine derives two of its flags from the WMI video caption already
 * in the report, so WMI has to be added first. writeReport dumps the result compactly.
 */
#include "SystemReport.h"

namespace setuphook {

namespace {

void addUacParams(SystemReport& report, const UacValues& v)
{
    // The raw numbers are attached so the receiver can see which combination produced an
    // unclassified label.
    report["UACParams"] = {{"CPBA", v.cpba}, {"LUA", v.lua}, {"PSD", v.psd}};
}

void addProfile(SystemReport& firewall, const char* name, const FirewallProfileFacts& p)
{
    SystemReport profile = SystemReport::object();
    // An unknown fact omits its member entirely; a known one becomes the matching yes or no text.
    auto flag = [&profile](const char* key, const std::optional<bool>& value, const char* yes, const char* no) {
        if (value)
            profile[key] = *value ? yes : no;
    };
    auto action = [&profile](const char* key, const std::optional<long>& value) {
        if (value)
            profile[key] = *value == 1 ? "allow" : "block";
    };
    flag("status", p.enabled, "enabled", "disabled");
    flag("inbound", p.blockAllInbound, "blocked", "non-blocked");
    flag("notifications", p.notificationsDisabled, "disabled", "enabled");
    flag("UnicastResponsesToMulticastBroadcast", p.unicastResponsesDisabled, "disabled", "enabled");
    action("Default_inbound_action", p.defaultInboundAction);
    action("Default_outbound_action", p.defaultOutboundAction);
    // A profile with no known facts is left out instead of appearing as an empty object.
    if (!profile.empty())
        firewall[name] = std::move(profile);
}

bool captionContains(const SystemReport& report, const char* needle)
{
    const auto wmi = report.find("WMI");
    // When WMI is absent, because its probe failed or has not run yet, every caption check is
    // false.
    if (wmi == report.end() || !wmi->is_object())
        return false;
    const auto caption = wmi->find("Video_Controller_caption");
    if (caption == wmi->end() || !caption->is_string())
        return false;
    return caption->get_ref<const std::string&>().find(needle) != std::string::npos;
}

} // namespace

void addUac(SystemReport& report, const std::optional<UacValues>& values)
{
    if (!values) {
        report["UAC"] = "Not retrieved";
        return;
    }
    const UacValues& v = *values;
    // Any EnableLUA other than 1 is reported as not configured with the raw values, whatever the
    // other two hold.
    if (v.lua != 1) {
        report["UAC"] = "Not configured";
        addUacParams(report, v);
        return;
    }
    // A PromptOnSecureDesktop outside 0 and 1 leaves the report with no UAC member at all.
    if (v.psd != 0 && v.psd != 1)
        return;
    // With EnableLUA 1: ConsentPromptBehaviorAdmin 2 gives "Always notify" for either prompt
    // value, 5 with prompt 1 gives "Default", 5 with prompt 0 gives "Do not dim", and anything
    // else is a mismatch.
    if (v.cpba == 2) {
        report["UAC"] = "Always notify";
    } else if (v.cpba == 5) {
        report["UAC"] = v.psd == 1 ? "Default" : "Do not dim";
    } else {
        report["UAC"] = "Parameters mismatch";
        addUacParams(report, v);
    }
}

void addWmi(SystemReport& report, const std::optional<WmiFacts>& facts)
{
    if (!facts)
        return;
    SystemReport wmi = SystemReport::object();
    // Each WMI fact becomes a text member; facts whose property held no text never reach this map.
    for (const auto& [key, value] : *facts)
        wmi[key] = value;
    report["WMI"] = std::move(wmi);
}

void addFirewall(SystemReport& report, const FirewallFacts& facts)
{
    SystemReport firewall = SystemReport::object();
    addProfile(firewall, "domain", facts.domain);
    addProfile(firewall, "private", facts.privateProfile);
    addProfile(firewall, "public", facts.publicProfile);
    // The firewall member appears only when at least one profile produced data.
    if (!firewall.empty())
        report["firewall"] = std::move(firewall);
}

void addVirtualMachine(SystemReport& report, bool virtualBoxDevicePresent)
{
    // The two caption checks are case-sensitive substring matches, while the VirtualBox flag comes
    // from a separate device probe.
    report["VM"] = {{"Hyper_V", captionContains(report, "Hyper_V")},
                    {"VMWare", captionContains(report, "VMware")},
                    {"Virtual_Box", virtualBoxDevicePresent}};
}

void probeUac(SystemReport& report, Registry& registry)
{
    std::optional<UacValues> values;
    if (auto key = registry.openLocalMachine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                             RegistryView::Default)) {
        const auto lua = key->number("EnableLUA");
        const auto cpba = key->number("ConsentPromptBehaviorAdmin");
        const auto psd = key->number("PromptOnSecureDesktop");
        // All three numbers are needed; if any is missing, the report says "Not retrieved".
        if (lua && cpba && psd)
            values = UacValues {*lua, *cpba, *psd};
    }
    addUac(report, values);
}

void probeWmi(SystemReport& report, SystemProbes& probes) { addWmi(report, probes.wmi()); }

void probeFirewall(SystemReport& report, SystemProbes& probes) { addFirewall(report, probes.firewall()); }

void probeVirtualMachine(SystemReport& report, SystemProbes& probes)
{
    addVirtualMachine(report, probes.virtualBoxDevicePresent());
}

void probeMachineId(SystemReport& report, Registry& registry)
{
    std::optional<std::string> id;
    // The 64-bit view is used; a missing key or value reports "na".
    if (auto key = registry.openLocalMachine("SOFTWARE\\Microsoft\\Cryptography", RegistryView::Bits64))
        id = key->text("MachineGuid");
    report["machineId"] = id ? *id : std::string("na");
}

std::string writeReport(const SystemReport& report)
{
    // Texts reach the report as valid UTF-8 already; replacing is the last line of defence so that a
    // stray byte can never stop the ticket.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace setuphook
