/*
 * Tests the installer actions against FakeSystem: the GUID and timestamp property writers, the six
 * event senders, the affiliate install request, and the guard wrappers that keep exceptions away
 * from the installer. Each test arranges the fakes, calls one action through the platform, and
 * then checks the return code, the properties written and the recorded HTTP requests. Ticket
 * bodies are decoded with decodeTicket, and query strings are split with a local helper.
 */
#include "CustomActions.h"
#include "FakePlatform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

using namespace setuphook;
using namespace setuphook::testing;

TEST(GenerateAndSetGuid, StoresLowerCaseGroupsWithoutBraces)
{
    FakeSystem sys;
    // Each field must come out as zero-padded lowercase hex in 8-4-4-4-12 groups, with the first
    // two Data4 bytes as the fourth group. For example, 0x0001 becomes "0001" and bytes 0x00, 0xff
    // become "00ff".
    sys.probes.guid = Guid {0xDEADBEEF, 0xABCD, 0x0001, {0x00, 0xff, 0x10, 0x0a, 0xb0, 0x0c, 0x00, 0x01}};
    EXPECT_EQ(generateAndSetGuid(sys.platform), 0u);
    EXPECT_EQ(sys.installer.written[u"INSTANCE_ID"], u"deadbeef-abcd-0001-00ff-100ab00c0001");

    // A zero GUID must still format at full width, not as empty text.
    sys.probes.guid = Guid {};
    generateAndSetGuid(sys.platform);
    EXPECT_EQ(sys.installer.written[u"INSTANCE_ID"], u"00000000-0000-0000-0000-000000000000");
}

TEST(GenerateAndSetGuid, FailuresReachTheInstallerHonestly)
{
    FakeSystem sys;
    // A failed GUID probe makes the action write "na". setResult 1627 makes that write fail, and
    // the action must return that code.
    sys.probes.guid.reset();
    sys.installer.setResult = 1627;
    EXPECT_EQ(generateAndSetGuid(sys.platform), 1627u);   // the installer sees the failed write
    EXPECT_EQ(sys.installer.written[u"INSTANCE_ID"], u"na");
}

TEST(SetInstallTimestamp, PlainDecimalSeconds)
{
    FakeSystem sys;
    // Covers zero and a value above the signed 32-bit range (4102444800 > 2147483647), so
    // truncation of the seconds would show.
    for (const std::int64_t now : {std::int64_t {0}, std::int64_t {1700000000}, std::int64_t {4102444800}}) {
        sys.clock = now;
        EXPECT_EQ(setInstallTimestamp(sys.platform), 0u);
        EXPECT_EQ(toUtf8(sys.installer.written[u"REG_DATE"]), std::to_string(now));
    }
    EXPECT_TRUE(std::regex_match(formatTimestamp(1765550000), std::regex("[0-9]+")));
}

class SendEvent : public ::testing::TestWithParam<EventType> {};

TEST_P(SendEvent, PostsOneScrambledObjectToTheEventPort)
{
    FakeSystem sys;
    sys.installer.set("INSTANCE_ID", "0123abcd-4567-89ef-fedc-ba9876543210");
    sys.clock = 1765550000;
    EXPECT_EQ(sendEvent(sys.platform, GetParam()), 0u);

    ASSERT_EQ(sys.http.requests.size(), 1u);
    const auto& request = sys.http.requests[0];
    EXPECT_EQ(request.verb, "POST");
    // Event tickets go to the ticket host on port 40000, the EventTicketPort, over the /tickets
    // path.
    EXPECT_EQ(request.url, "http://tickets.example.invalid:40000/tickets");
    ASSERT_GE(request.body.size(), 6u);
    // The first two bytes are the encoder's default format version 1 and the key length 4;
    // decodeTicket relies on both.
    EXPECT_EQ(request.body[0], 1);
    EXPECT_EQ(request.body[1], 4);
    const auto array = nlohmann::json::parse(decodeTicket(request.body));
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["event_type"], static_cast<int>(GetParam()));
    EXPECT_EQ(array[0]["time"], 1765550000);
    EXPECT_EQ(array[0]["instance_id"], "0123abcd-4567-89ef-fedc-ba9876543210");
    EXPECT_EQ(array[0]["client"], "CORVO_VPN");
}

INSTANTIATE_TEST_SUITE_P(AllSix, SendEvent,
                         ::testing::Values(InstallationStarted, InstallationFinished, VersionInstalled,
                                           VersionUninstalled, VersionUpdated, VersionAlreadyInstalled));

TEST(SendEventOffline, NetworkFailureAndBrokenSessionStillSucceed)
{
    FakeSystem sys;
    sys.registry.set("SOFTWARE", RegistryView::Bits32, "VendorId1", "kept");
    sys.http.answer = false;
    // Code 6 makes every property read fail. The sender must still return 0 and post exactly once.
    sys.installer.failWith = 6;
    EXPECT_EQ(sendEvent(sys.platform, InstallationStarted), 0u);
    ASSERT_EQ(sys.http.requests.size(), 1u);
    const auto object = nlohmann::json::parse(decodeTicket(sys.http.requests[0].body)).at(0);
    EXPECT_EQ(object["instance_id"], "");   // unconditional property, unreadable
    EXPECT_FALSE(object.contains("vendor_id"));          // conditional ones keep their defaults
    EXPECT_EQ(object["vendor_id1"], "kept");
}

TEST(SendEventTicket, NothingToSendWithoutEvents)
{
    FakeSystem sys;
    InstallEventRecord record;
    // false means no request was made. Once the record holds an event, the call returns true even
    // though the transport answers false.
    EXPECT_FALSE(sendEventTicket(record, sys.platform));
    EXPECT_TRUE(sys.http.requests.empty());
    record.events.push_back({1, 301});
    sys.http.answer = false;
    EXPECT_TRUE(sendEventTicket(record, sys.platform));   // attempted, whatever the answer
}

// A collaborator that throws mid-action: the installer must see success from every sender and the
// "function failed" code from the property writers, never the exception.
struct ThrowingCase
{
    const char* name;
    void (*arm)(FakeSystem&);
    bool guidFails;        // whether each property writer reaches the throwing collaborator
    bool timestampFails;
};

class ThrowingCollaborator : public ::testing::TestWithParam<ThrowingCase> {};

TEST_P(ThrowingCollaborator, NothingUnwindsIntoTheInstaller)
{
    FakeSystem sys;
    sys.installer.set("PAP_VISITORID", "visitor");
    GetParam().arm(sys);

    // Wraps each sender in guardReporting and returns only its code; the sender's own result is
    // discarded.
    auto reporting = [&sys](auto action) { return guardReporting([&] { action(sys.platform); }); };
    for (const EventType type : {InstallationStarted, InstallationFinished, VersionInstalled, VersionUninstalled,
                                 VersionUpdated, VersionAlreadyInstalled})
        EXPECT_EQ(reporting([type](Platform& p) { sendEvent(p, type); }), 0u) << type;
    EXPECT_EQ(reporting(sendSysInfo), 0u);
    EXPECT_EQ(reporting(sendPapInstall), 0u);

    // guardPropertyWriter must turn an escaped exception into ErrorFunctionFailed and otherwise
    // pass on the writer's 0.
    auto expected = [](bool fails) { return fails ? ErrorFunctionFailed : 0u; };
    EXPECT_EQ(guardPropertyWriter([&] { return generateAndSetGuid(sys.platform); }), expected(GetParam().guidFails));
    EXPECT_EQ(guardPropertyWriter([&] { return setInstallTimestamp(sys.platform); }),
              expected(GetParam().timestampFails));
}

// An installer that throws breaks both writers. Throwing probes break only the GUID writer and a
// throwing clock only the timestamp writer. A throwing transport breaks neither, since neither
// writer reaches the transport.
INSTANTIATE_TEST_SUITE_P(Table, ThrowingCollaborator, ::testing::Values(
    ThrowingCase {"installer", [](FakeSystem& s) { s.installer.throws = true; }, true, true},
    ThrowingCase {"probes", [](FakeSystem& s) { s.probes.throws = true; }, true, false},
    ThrowingCase {"transport", [](FakeSystem& s) { s.http.throws = true; }, false, false},
    ThrowingCase {"clock", [](FakeSystem& s) { s.platform.now = []() -> std::int64_t { throw std::bad_alloc(); }; },
                  false, true}),
    [](const auto& row) { return std::string(row.param.name); });

namespace {

// Splits "k=v&k=v" and undoes the percent-encoding.
std::map<std::string, std::string> parseQuery(const std::string& url)
{
    std::map<std::string, std::string> out;
    // Without a '?', find returns npos and npos + 1 wraps to 0, so the whole URL is parsed as the
    // query.
    const std::string query = url.substr(url.find('?') + 1);
    std::size_t start = 0;
    // `<=` also visits an empty last segment. For example, "a=1&" yields "a" -> "1" and "" -> "".
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        std::string value;
        for (std::size_t i = eq + 1; i < pair.size(); ++i) {
            // A '%' is decoded only when two more characters follow it in the pair; otherwise it
            // is kept literally.
            if (pair[i] == '%' && i + 2 < pair.size()) {
                value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += pair[i];
            }
        }
        // A pair without '=' becomes a key with an empty value, since eq + 1 wraps to 0 and
        // substr(0, npos) is the whole pair.
        out[pair.substr(0, eq)] = value;
        start = end + 1;
    }
    return out;
}

} // namespace

TEST(SendPapInstall, NothingWithoutVisitor)
{
    // Both "_" and empty text count as no visitor, so no request may be sent.
    for (const char* visitor : {"_", ""}) {
        FakeSystem sys;
        sys.installer.set("PAP_VISITORID", visitor);
        sys.installer.set("CV_USER_ID", "order-1");
        EXPECT_EQ(sendPapInstall(sys.platform), 0u);
        EXPECT_TRUE(sys.http.requests.empty()) << visitor;
    }
}

TEST(SendPapInstall, QueryCarriesTheValuesEncoded)
{
    FakeSystem sys;
    // Holds a space, '&', '=', '#' and a two-byte UTF-8 character. Left unencoded, the '&' would
    // split off a second accountId pair.
    const std::string visitor = "v 1&accountId=evil#\xc3\xa9";
    // Quotes and brackets check that the order id stays a JSON string inside the sale parameter.
    const std::string order = "o\"1\"}]&x=";
    sys.installer.set("PAP_VISITORID", visitor);
    sys.installer.set("CV_USER_ID", order);
    // A false answer from the transport must not change the 0 returned to the installer.
    sys.http.answer = false;
    EXPECT_EQ(sendPapInstall(sys.platform), 0u);

    ASSERT_EQ(sys.http.requests.size(), 1u);
    const auto& request = sys.http.requests[0];
    EXPECT_EQ(request.verb, "GET");
    // rfind at position 0 is a prefix check, so visitorId must be the first parameter.
    EXPECT_EQ(request.url.rfind("https://aff.example.invalid/scripts/t.php?visitorId=", 0), 0u);
    const auto query = parseQuery(request.url);
    EXPECT_EQ(query.at("visitorId"), visitor);
    EXPECT_EQ(query.at("accountId"), "default1");
    EXPECT_EQ(query.at("tracking"), "1");
    for (const char* empty : {"url", "referrer", "getParams", "anchor", "isInIframe"})
        EXPECT_EQ(query.at(empty), "") << empty;
    const auto sale = nlohmann::json::parse(query.at("sale"));
    EXPECT_EQ(sale, (nlohmann::json::array({{{"ac", "installClient"}, {"o", order}}})));
}

TEST(SendPapInstall, PlainValuesKeepTheFamiliarQuery)
{
    FakeSystem sys;
    sys.installer.set("PAP_VISITORID", "abc123");
    // "_" as the order id must yield an empty "o". The expected URL shows the sale array's
    // brackets and quotes unencoded when no value needs encoding.
    sys.installer.set("CV_USER_ID", "_");
    sendPapInstall(sys.platform);
    ASSERT_EQ(sys.http.requests.size(), 1u);
    EXPECT_EQ(sys.http.requests[0].url,
              "https://aff.example.invalid/scripts/t.php?visitorId=abc123&accountId=default1&tracking=1&url="
              "&referrer=&getParams=&anchor=&isInIframe=&sale=[{\"ac\":\"installClient\",\"o\":\"\"}]");
}

TEST(SendPapInstall, LongValuesAreNeitherCutNorDropped)
{
    FakeSystem sys;
    // Values thousands of characters long check that neither value is cut and the request is still
    // sent.
    const std::string visitor(3000, 'v');
    sys.installer.set("PAP_VISITORID", visitor);
    sys.installer.set("CV_USER_ID", std::string(1500, 'o'));
    sendPapInstall(sys.platform);
    ASSERT_EQ(sys.http.requests.size(), 1u);
    const auto query = parseQuery(sys.http.requests[0].url);
    EXPECT_EQ(query.at("visitorId"), visitor);
    EXPECT_EQ(nlohmann::json::parse(query.at("sale"))[0]["o"], std::string(1500, 'o'));
}
