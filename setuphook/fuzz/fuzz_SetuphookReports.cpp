// The installer's event and system-report builders fed arbitrary texts (split at NUL bytes into the
// record's fields and WMI members): the output must always parse as JSON, and the scrambled ticket must
// unscramble to exactly that text.

#include <FuzzSeeds.h>

#include "InstallEventRecord.h"
#include "SystemReport.h"
#include "TicketTransport.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

using namespace setuphook;

namespace {

// Splits at every zero byte and keeps empty parts: "a\0\0b" gives "a", "", "b", and empty input
// gives one empty string.
std::vector<std::string> texts(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    return parts;
}

void checkTicket(const std::string& text)
{
    int draw = 0;
    // The key bytes come from a counter, so each run scrambles the same way.
    const TicketEncoder encoder(1, [&draw] { return 0x35 + 77 * draw++; });
    const std::vector<std::uint8_t> ticket = encoder.encodeTicket(text);
    // Six bytes come before the text; byte 0 must be 1 and byte 1 must be 4.
    if (ticket.size() != text.size() + 6 || ticket[0] != 1 || ticket[1] != 4)
        CorvoFuzz::fail("ticket header");
    std::string plain;
    for (size_t i = 6; i < ticket.size(); ++i)
        plain += static_cast<char>(ticket[i] ^ ticket[2 + (i - 6) % 4]);
    if (plain != text)
        CorvoFuzz::fail("a ticket does not unscramble to its text");
}

void checkJson(const std::string& text)
{
    if (!nlohmann::json::accept(text))
        CorvoFuzz::fail("a builder wrote text that is not JSON");
    checkTicket(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes in each seed; a plain literal would stop at the
    // first one.
    CorvoFuzz::writeSeedsIfAsked({
        {"plain", "CorvoVPN\0" "4.0.0.0\0" "machine\0" "instance\0" "10.0\0" "19045\0" "2024-01-02\0" "v1\0" "v2\0"
                  "d\0" "3.9\0" "u\0" "c\0" "Microsoft Windows 10 Pro\0" "NVIDIA"s},
        {"unicode", "Zürich\0" "\xe2\x80\x8f\xf0\x9f\x98\x80\0" "\"quoted\" \\ back\0" "\x01\x1f\x7f\0" "\xff\xfe"s},
        {"markers", "na\0" "_\0" "na\0" "\0\0\0" "_"s},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = texts(data, size);
    // Indices wrap by the number of parts, so every field is filled whatever the input; with a
    // single part, every field holds the same text.
    auto part = [&parts](size_t i) { return parts[i % parts.size()]; };

    InstallEventRecord record;
    record.productName = part(0);
    record.version = part(1);
    record.machineId = part(2);
    record.instanceId = part(3);
    record.osId = part(4);
    record.osBuild = part(5);
    record.registerDate = part(6);
    for (size_t i = 0; i < record.vendorIds.size(); ++i)
        record.vendorIds[i] = part(7 + i);
    record.distributorId = part(12);
    record.oldVersion = part(13);
    for (size_t i = 0; i < record.campaign.size(); ++i)
        record.campaign[i] = part(14 + i);
    // The input length also varies the flag, the first event time and the UAC and virtual machine
    // values.
    record.x64 = size % 2 == 1;
    record.events = {{static_cast<std::int64_t>(size) * 1000, InstallationStarted}, {-1, VersionInstalled}};
    // Any record with events must build something, so an empty result fails just like invalid
    // JSON.
    if (const auto json = buildEventJson(record))
        checkJson(*json);
    else
        CorvoFuzz::fail("a record with events built nothing");

    SystemReport report;
    WmiFacts facts;
    // Consecutive parts become name/value pairs; an unpaired last part is dropped, and a repeated
    // name keeps its last value.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        facts[parts[i]] = parts[i + 1];
    addWmi(report, facts);
    addUac(report, UacValues{static_cast<std::uint32_t>(size), 5, 1});
    addVirtualMachine(report, size % 3 == 0);
    report["machine_id"] = part(2);
    checkJson(writeReport(report));
    return 0;
}
