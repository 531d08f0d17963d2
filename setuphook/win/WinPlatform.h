/*
 * Declares the Windows side of the platform seam: an installer session over an MSI install handle,
 * local-machine registry access in a chosen view, system probes, and a blocking WinHTTP transport.
 * Each class is final and overrides one interface from Platform.h, and HttpHandles holds the
 * handles of a single exchange for the transport.
 */
#pragma once

// Windows implementations of the platform seam.

#include "../src/Platform.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

namespace setuphook::win {

class WinInstallerSession final : public InstallerSession
{
public:
    // Keeps the handle exactly as given; no destructor is declared here, so the session does not
    // close it.
    explicit WinInstallerSession(MSIHANDLE install) : m_install(install) {}
    unsigned getProperty(const char16_t* name, char16_t* buffer, std::uint32_t* size) override;
    unsigned setProperty(const char16_t* name, const char16_t* value) override;

private:
    MSIHANDLE m_install;
};

class WinRegistry final : public Registry
{
public:
    std::unique_ptr<RegistryKey> openLocalMachine(const std::string& path, RegistryView view) override;
};

class WinSystemProbes final : public SystemProbes
{
public:
    bool probeAdmin() override;
    bool probeWow64() override;
    std::optional<FileVersion> kernel32Version() override;
    std::optional<WmiFacts> wmi() override;
    FirewallFacts firewall() override;
    bool virtualBoxDevicePresent() override;
    std::optional<Guid> newGuid() override;
};

// WinHTTP in blocking mode; one request per call, every handle closed before returning.
class TicketClient final : public HttpTransport
{
public:
    bool postTicket(const std::string& url, const std::vector<std::uint8_t>& body) override;
    bool getUrl(const std::string& url) override;

private:
    // Shared exchange for one URL, where the verb picks the method and body is a pointer so a call
    // can pass no payload at all.
    bool request(const std::string& url, const wchar_t* verb, const std::vector<std::uint8_t>* body);
};

// The three handles of one exchange, closed request first.
struct HttpHandles
{
    void* root = nullptr;
    void* connection = nullptr;
    void* request = nullptr;
    HttpHandles() = default;
    // Copying is deleted so that two holders can never close the same three handles in their
    // destructors.
    HttpHandles(const HttpHandles&) = delete;
    HttpHandles& operator=(const HttpHandles&) = delete;
    ~HttpHandles();
};

} // namespace setuphook::win
