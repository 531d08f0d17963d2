/*
 * In-memory implementations of the installer session, registry, system probes and HTTP transport,
 * plus FakeSystem, which joins one of each and a settable clock into a Platform. Each fake records
 * what the code under test did: properties written, keys opened, requests sent and get calls
 * counted. Flags make a fake fail or throw, so tests can drive error paths without Windows.
 * decodeTicket reverses the ticket body layout so tests can read the JSON that was posted.
 */
#pragma once

// In-memory stand-ins for the installer, the registry, the system probes and HTTP.

#include "CustomActions.h"
#include "Platform.h"
#include "Text.h"

#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace setuphook::testing {

// Follows the MsiGetPropertyW size protocol to the letter, so readProperty's use of it is checked.
class FakeInstaller : public InstallerSession
{
public:
    // Values getProperty returns; a name not in the map reads as empty text with success, not as
    // an error.
    std::map<std::u16string, std::u16string> properties;
    // setProperty records every write here, even when setResult reports a failure.
    std::map<std::u16string, std::u16string> written;
    unsigned failWith = 0;         // non-zero: every call answers this error
    // Returned by each setProperty after the value has been recorded.
    unsigned setResult = 0;
    // Counts every getProperty call, including failing and throwing ones, so tests can bound the
    // retries of a caller's size loop.
    int getCalls = 0;
    bool throws = false;           // every call throws, as a failed allocation would

    void set(const std::string& name, const std::string& value) { properties[toUtf16(name)] = toUtf16(value); }

    unsigned getProperty(const char16_t* name, char16_t* buffer, std::uint32_t* size) override
    {
        ++getCalls;
        if (throws)
            throw std::bad_alloc();
        if (failWith)
            return failWith;
        if (!buffer || !size)
            return 87;   // ERROR_INVALID_PARAMETER
        const auto it = properties.find(name);
        const std::u16string value = it == properties.end() ? std::u16string() : it->second;
        // *size comes in as the buffer capacity in characters, including the terminator, and goes
        // out as the value's length without it.
        const std::uint32_t capacity = *size;
        *size = static_cast<std::uint32_t>(value.size());
        // A capacity equal to the length is too small because the terminator needs a slot. For
        // example, "abc" with capacity 3 copies "ab", adds the terminator, sets *size to 3 and
        // returns 234, so the caller must retry with at least 4.
        if (capacity <= value.size()) {
            if (capacity > 0) {
                value.copy(buffer, capacity - 1);
                buffer[capacity - 1] = u'\0';
            }
            return 234;
        }
        value.copy(buffer, value.size());
        buffer[value.size()] = u'\0';
        return 0;
    }

    unsigned setProperty(const char16_t* name, const char16_t* value) override
    {
        if (throws)
            throw std::bad_alloc();
        written[name] = value;
        return setResult;
    }
};

// Text, REG_DWORD or REG_QWORD.
using RegistryValue = std::variant<std::string, std::uint32_t, std::uint64_t>;

class FakeRegistry : public Registry
{
public:
    // Keyed by path and view together, so the same path under the 32-bit and the 64-bit view are
    // separate keys.
    std::map<std::pair<std::string, RegistryView>, std::map<std::string, RegistryValue>> keys;
    // Logs every open request in order, including those that return null, so tests can check which
    // view was tried first.
    std::vector<std::pair<std::string, RegistryView>> opened;

    void set(const std::string& path, RegistryView view, const std::string& name, RegistryValue value)
    {
        keys[{path, view}][name] = std::move(value);
    }

    std::unique_ptr<RegistryKey> openLocalMachine(const std::string& path, RegistryView view) override
    {
        opened.emplace_back(path, view);
        const auto it = keys.find({path, view});
        if (it == keys.end())
            return nullptr;
        // Key copies the value map, so set calls made after a key is opened do not change what
        // that key reads.
        return std::make_unique<Key>(it->second);
    }

private:
    class Key : public RegistryKey
    {
    public:
        explicit Key(const std::map<std::string, RegistryValue>& values) : m_values(values) {}
        // As on Windows: a number read as text comes as its decimal digits.
        std::optional<std::string> text(const char* name) override
        {
            const auto it = m_values.find(name);
            if (it == m_values.end())
                return std::nullopt;
            // std::to_string renders both numeric alternatives as plain decimal digits, for
            // example 4294967295 for the largest DWORD.
            return std::visit([](const auto& value) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                    return value;
                else
                    return std::to_string(value);
            }, it->second);
        }
        std::optional<std::uint32_t> number(const char* name) override
        {
            const auto it = m_values.find(name);
            // Only a REG_DWORD answers; a QWORD or text value reads as nullopt here, though text()
            // still returns it.
            if (it == m_values.end() || !std::holds_alternative<std::uint32_t>(it->second))
                return std::nullopt;
            return std::get<std::uint32_t>(it->second);
        }

    private:
        std::map<std::string, RegistryValue> m_values;
    };
};

class FakeProbes : public SystemProbes
{
public:
    bool admin = true;
    bool wow64 = true;
    // The defaults describe a successful probe; tests reset an optional to simulate a failed one.
    std::optional<FileVersion> version = FileVersion {10, 0, 19041, 1};
    std::optional<WmiFacts> wmiFacts;
    FirewallFacts firewallFacts;
    bool vbox = false;
    std::optional<Guid> guid = Guid {0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
    bool throws = false;

    bool probeAdmin() override { return check(admin); }
    bool probeWow64() override { return check(wow64); }
    std::optional<FileVersion> kernel32Version() override { return check(version); }
    std::optional<WmiFacts> wmi() override { return check(wmiFacts); }
    FirewallFacts firewall() override { return check(firewallFacts); }
    bool virtualBoxDevicePresent() override { return check(vbox); }
    std::optional<Guid> newGuid() override { return check(guid); }

private:
    // Every probe returns through check, so the single throws flag makes each of them throw.
    template<class T>
    const T& check(const T& value) const
    {
        if (throws)
            throw std::runtime_error("probe failed");
        return value;
    }
};

class FakeHttp : public HttpTransport
{
public:
    struct Request
    {
        std::string verb;
        std::string url;
        std::vector<std::uint8_t> body;
    };
    std::vector<Request> requests;
    bool answer = true;
    bool throws = false;

    bool postTicket(const std::string& url, const std::vector<std::uint8_t>& body) override
    {
        if (throws)
            throw std::runtime_error("transport failed");
        // A request is recorded only when the call does not throw, so a throwing transport leaves
        // requests empty.
        requests.push_back({"POST", url, body});
        return answer;
    }
    bool getUrl(const std::string& url) override
    {
        if (throws)
            throw std::runtime_error("transport failed");
        requests.push_back({"GET", url, {}});
        return answer;
    }
};

// XORs the scrambled part of a ticket body back with the key it carries.
inline std::string decodeTicket(const std::vector<std::uint8_t>& body)
{
    // Returns empty text unless the body holds the version byte, the key-length byte and all the
    // key bytes it announces.
    if (body.size() < 2 || body.size() < 2u + body[1])
        return {};
    const std::size_t keyLength = body[1];
    std::string text;
    for (std::size_t i = 2 + keyLength; i < body.size(); ++i)
        text += static_cast<char>(body[i] ^ body[2 + (i - 2 - keyLength) % keyLength]);
    return text;
}

struct FakeSystem
{
    FakeInstaller installer;
    FakeRegistry registry;
    FakeProbes probes;
    FakeHttp http;
    // The platform's time source reads this member on each call, so a test changes the time by
    // assigning clock.
    std::int64_t clock = 1700000000;
    // Declared after the four fakes, so they are constructed before platform receives them. The
    // lambda captures this, so it always reads this object's clock.
    Platform platform {installer, registry, probes, http,
                       Endpoints {"tickets.example.invalid", "https://aff.example.invalid/scripts/t.php"},
                       [this] { return clock; }};
};

} // namespace setuphook::testing
