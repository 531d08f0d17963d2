#pragma once

// The seam between the reporting logic and the operating system. The DLL plugs in the Windows
// implementations (win/WinPlatform.*); the unit tests plug in fakes, so everything above this line
// runs natively. All narrow texts crossing the seam are UTF-8.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace setuphook {

// Windows Installer session of the running custom action.
class InstallerSession
{
public:
    virtual ~InstallerSession() = default;
    // Same contract as MsiGetPropertyW: *size is the buffer capacity in units on entry and the value
    // length (without terminator) on exit; 234 (ERROR_MORE_DATA) when the buffer is too small.
    virtual unsigned getProperty(const char16_t* name, char16_t* buffer, std::uint32_t* size) = 0;
    // Same contract as MsiSetPropertyW; the result is handed to the installer unchanged.
    virtual unsigned setProperty(const char16_t* name, const char16_t* value) = 0;
};

enum class RegistryView { Default, Bits32, Bits64 };

class RegistryKey
{
public:
    virtual ~RegistryKey() = default;
    virtual std::optional<std::string> text(const char* valueName) = 0;
    virtual std::optional<std::uint32_t> number(const char* valueName) = 0;
};

class Registry
{
public:
    virtual ~Registry() = default;
    // A key under HKEY_LOCAL_MACHINE opened for reading, or null.
    virtual std::unique_ptr<RegistryKey> openLocalMachine(const std::string& path, RegistryView view) = 0;
};

struct FileVersion
{
    std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

// What WMI reported, keyed by the member name of the report ("Caption", "Video_Controller_caption", ...).
// Only members whose property held a text are present.
using WmiFacts = std::map<std::string, std::string>;

struct FirewallProfileFacts
{
    std::optional<bool> enabled;
    std::optional<bool> blockAllInbound;
    std::optional<bool> notificationsDisabled;
    std::optional<bool> unicastResponsesDisabled;
    std::optional<long> defaultInboundAction;   // NET_FW_ACTION: 0 block, 1 allow
    std::optional<long> defaultOutboundAction;
};

struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::array<std::uint8_t, 8> data4 {};
};

struct FirewallFacts
{
    FirewallProfileFacts domain, privateProfile, publicProfile;
};

class SystemProbes
{
public:
    virtual ~SystemProbes() = default;
    virtual bool probeAdmin() = 0;
    virtual bool probeWow64() = 0;
    virtual std::optional<FileVersion> kernel32Version() = 0;
    // Null when COM, the locator, the connection or any of the three queries failed.
    virtual std::optional<WmiFacts> wmi() = 0;
    virtual FirewallFacts firewall() = 0;
    virtual bool virtualBoxDevicePresent() = 0;
    // Null when no GUID could be created.
    virtual std::optional<Guid> newGuid() = 0;
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // True only when the server answered 200.
    virtual bool postTicket(const std::string& url, const std::vector<std::uint8_t>& body) = 0;
    virtual bool getUrl(const std::string& url) = 0;
};

struct Endpoints
{
    std::string ticketHost;     // analytics ticket host of ports 40000 and 40004
    std::string affiliateUrl;   // https base URL with the script path
};

struct Platform
{
    InstallerSession& installer;
    Registry& registry;
    SystemProbes& probes;
    HttpTransport& http;
    Endpoints endpoints;
    std::function<std::int64_t()> now;   // Unix seconds
};

} // namespace setuphook
