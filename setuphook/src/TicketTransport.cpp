/*
 * Builds the byte body of a ticket request, picks one endpoint from a list, and forms a ticket URL
 * from a host and a port. The body holds a version byte and a key-length byte, then four key
 * bytes. After them comes each text byte XORed with the key byte at its offset modulo four, the
 * layout that decodeTicket in the test fakes reverses.
 */
#include "TicketTransport.h"

#include <cstdlib>

namespace setuphook {

TicketEncoder::TicketEncoder(std::uint8_t formatVersion, KeyByteSource keySource)
    : m_formatVersion(formatVersion)
    , m_keySource(keySource ? std::move(keySource) : KeyByteSource([] { return std::rand(); }))
{
}

std::vector<std::uint8_t> TicketEncoder::encodeTicket(std::string_view text) const
{
    constexpr std::size_t KeyLength = 4;
    std::vector<std::uint8_t> body;
    body.reserve(text.size() + 2 + KeyLength);
    body.push_back(m_formatVersion);
    body.push_back(static_cast<std::uint8_t>(KeyLength));
    for (std::size_t i = 0; i < KeyLength; ++i)
        body.push_back(static_cast<std::uint8_t>(m_keySource() & 0xFF));
    for (std::size_t i = 0; i < text.size(); ++i)
        body.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ body[2 + i % KeyLength]));
    return body;
}

std::string EndpointList::pickEndpoint(std::int64_t now) const
{
    if (m_urls.empty())
        return {};
    // Reseeding makes the choice depend only on `now` and the list size; two calls with the same
    // `now` return the same entry.
    std::srand(static_cast<unsigned>(now));
    return m_urls[static_cast<std::size_t>(std::rand()) % m_urls.size()];
}

std::string ticketUrl(const std::string& host, int port)
{
    return "http://" + host + ":" + std::to_string(port) + "/tickets";
}

} // namespace setuphook
