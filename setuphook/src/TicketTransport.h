#pragma once

// Body format and endpoint choice of the ticket requests; the request itself goes through HttpTransport.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace setuphook {

class TicketEncoder
{
public:
    using KeyByteSource = std::function<int()>;

    // The key bytes are the low 8 bits of successive draws; by default the C runtime's rand(), whose
    // seed the caller decides.
    explicit TicketEncoder(std::uint8_t formatVersion = 1, KeyByteSource keySource = {});

    // formatVersion, key length 4, the four key bytes, then the text XORed with the key.
    std::vector<std::uint8_t> encodeTicket(std::string_view text) const;

    std::uint8_t formatVersion() const { return m_formatVersion; }

private:
    std::uint8_t m_formatVersion;
    KeyByteSource m_keySource;
};

class EndpointList
{
public:
    void assign(std::vector<std::string> urls) { m_urls = std::move(urls); }
    // Empty text when the list is empty; otherwise a random entry (reseeding rand() with `now`).
    std::string pickEndpoint(std::int64_t now) const;

private:
    std::vector<std::string> m_urls;
};

constexpr int EventTicketPort = 40000;
constexpr int SystemTicketPort = 40004;

std::string ticketUrl(const std::string& host, int port);

} // namespace setuphook
