#pragma once

#include "Platform.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace setuphook {

// Keys are kept and written in ascending byte order (the library's default object type).
using SystemReport = nlohmann::json;

struct UacValues
{
    std::uint32_t lua = 0;    // EnableLUA
    std::uint32_t cpba = 0;   // ConsentPromptBehaviorAdmin
    std::uint32_t psd = 0;    // PromptOnSecureDesktop
};

// Null values: the policy key or one of its values could not be read.
void addUac(SystemReport& report, const std::optional<UacValues>& values);
void addWmi(SystemReport& report, const std::optional<WmiFacts>& facts);
void addFirewall(SystemReport& report, const FirewallFacts& facts);
void addVirtualMachine(SystemReport& report, bool virtualBoxDevicePresent);

void probeUac(SystemReport& report, Registry& registry);
void probeWmi(SystemReport& report, SystemProbes& probes);
void probeFirewall(SystemReport& report, SystemProbes& probes);
void probeVirtualMachine(SystemReport& report, SystemProbes& probes);
void probeMachineId(SystemReport& report, Registry& registry);

// Compact, non-ASCII written as UTF-8.
std::string writeReport(const SystemReport& report);

} // namespace setuphook
