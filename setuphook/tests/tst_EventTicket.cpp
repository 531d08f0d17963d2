/*
 * Tests how an install event record is gathered from installer properties, registry defaults and
 * probes, and how buildEventJson renders it. EventFixture sets up a first install in which every
 * optional property holds its not-set marker: "na" for the versions and the vendor and distributor
 * ids, "_" for the campaign values. Each test changes a few inputs, collects a record, appends one
 * event and parses the JSON. Table tests cover the precedence between properties and registry
 * defaults, the OS version texts, and readProperty's buffer-size protocol.
 */
#include "FakePlatform.h"
#include "InstallEventRecord.h"
#include "InstallerProperties.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace setuphook;
using namespace setuphook::testing;

namespace {

// The key under which the registry defaults are read; tests place values in its 32-bit or 64-bit
// view.
constexpr char ProductKey[] = "SOFTWARE\\CorvoVPN";

// A typical first installation: identity from the installer, nothing left from an older one.
struct EventFixture : ::testing::Test
{
    FakeSystem sys;

    void SetUp() override
    {
        sys.installer.set("ProductName", "CorvoVPN");
        sys.installer.set("VERSION", "4.0.0.0");
        sys.installer.set("MACHINE_ID", "m-1");
        sys.installer.set("INSTANCE_ID", "0123abcd-4567-89ef-fedc-ba9876543210");
        sys.installer.set("REG_DATE", "1700000000");
        // With "na" and no registry value, the old version, vendor ids and distributor id are left
        // out of the JSON.
        sys.installer.set("OLD_VERSION", "na");
        for (const char* p : {"VENDOR_ID", "VENDOR_ID1", "VENDOR_ID2", "VENDOR_ID3", "VENDOR_ID4", "DISTRIBUTOR_ID"})
            sys.installer.set(p, "na");
        // "_" plays the same role for the campaign values.
        for (const char* p : {"CV_USER_ID", "CV_CAMPAIGN", "CV_CONTENT", "CV_MEDIUM", "CV_SOURCE", "CV_TERM"})
            sys.installer.set(p, "_");
    }

    std::string eventJson(std::int32_t type = 301)
    {
        InstallEventRecord record = collectEventRecord(sys.platform);
        // Appends one event with a fixed time and the given type. value() throws, and so fails the
        // test, if no JSON is built.
        record.events.push_back({1700000123, type});
        return buildEventJson(record).value();
    }

    nlohmann::ordered_json eventObject()
    {
        // ordered_json keeps the members in the order written, which the key-order checks need.
        const auto array = nlohmann::ordered_json::parse(eventJson());
        EXPECT_EQ(array.size(), 1u);
        return array.at(0);
    }
};

} // namespace

TEST_F(EventFixture, OneEntryIsOneCompactObjectEndingWithTheClient)
{
    // Marker-valued members are absent. "1000" and "19041.1" come from the default probe version
    // 10.0.19041.1. Members appear in a fixed order, with client last.
    EXPECT_EQ(eventJson(),
              "[{\"time\":1700000123,\"version\":\"4.0.0.0\",\"machine_id\":\"m-1\","
              "\"instance_id\":\"0123abcd-4567-89ef-fedc-ba9876543210\",\"ms_os_id\":\"1000\","
              "\"ms_sp_id\":\"19041.1\",\"x64\":true,\"admin\":true,\"register_date\":\"1700000000\","
              "\"event_type\":301,\"client\":\"CORVO_VPN\"}]");
}

TEST_F(EventFixture, EveryOptionalMemberInItsPlace)
{
    sys.installer.set("VENDOR_ID", "v0");
    sys.installer.set("VENDOR_ID4", "v4");
    sys.installer.set("DISTRIBUTOR_ID", "d");
    sys.installer.set("OLD_VERSION", "3.9");
    sys.installer.set("CV_USER_ID", "u");
    sys.installer.set("CV_TERM", "t");
    sys.probes.admin = false;
    sys.probes.wow64 = false;
    const auto object = eventObject();
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    // Vendor and distributor ids come between register_date and event_type, and old_version and
    // the cv_ members after it. The ids still set to "na" (1 to 3) do not appear.
    EXPECT_EQ(keys, (std::vector<std::string> {"time", "version", "machine_id", "instance_id", "ms_os_id", "ms_sp_id",
                                               "x64", "admin", "register_date", "vendor_id", "vendor_id4",
                                               "distributor_id", "event_type", "old_version", "cv_user_id",
                                               "cv_term", "client"}));
    EXPECT_EQ(object["x64"], false);
    EXPECT_EQ(object["admin"], false);
}

TEST_F(EventFixture, SeveralEntriesShareTheIdentity)
{
    InstallEventRecord record = collectEventRecord(sys.platform);
    // A record without events gives no JSON at all rather than an empty array.
    EXPECT_FALSE(buildEventJson(record).has_value());
    record.events = {{10, 301}, {11, 302}};
    const auto array = nlohmann::json::parse(buildEventJson(record).value());
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0]["event_type"], 301);
    EXPECT_EQ(array[1]["event_type"], 302);
    EXPECT_EQ(array[1]["time"], 11);
    // Each entry has its own time and type but repeats the shared identity members.
    EXPECT_EQ(array[0]["instance_id"], array[1]["instance_id"]);
}

// How a registry default and an installer property combine into one member.
struct PrecedenceCase
{
    const char* name;
    const char* property;                 // installer property
    std::optional<std::string> propValue; // nullopt: not defined (reads as empty)
    const char* registryValue;            // value name under the product key
    std::optional<std::string> regValue;
    const char* member;
    std::optional<std::string> expected;  // nullopt: member absent
};

class Precedence : public EventFixture, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(Precedence, MemberFollowsTheMarkers)
{
    const auto& c = GetParam();
    // Drops the fixture's value, so a nullopt propValue truly leaves the property undefined.
    sys.installer.properties.erase(toUtf16(c.property));
    if (c.propValue)
        sys.installer.set(c.property, *c.propValue);
    if (c.regValue)
        sys.registry.set(ProductKey, RegistryView::Bits32, c.registryValue, *c.regValue);
    const auto object = eventObject();
    if (c.expected) {
        ASSERT_TRUE(object.contains(c.member)) << object.dump();
        EXPECT_EQ(object[c.member], *c.expected);
    } else {
        EXPECT_FALSE(object.contains(c.member)) << object.dump();
    }
}

// For vendor and distributor ids, "na" keeps the registry value and is absent without one; an
// empty or undefined property overrides the registry. For campaign values "_" is the marker and
// "na" is plain text. OLD_VERSION undefined or "na" leaves old_version out. VERSION and
// INSTANCE_ID always come from the property. The marker match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Table, Precedence, ::testing::Values(
    PrecedenceCase {"vendorNaNoRegistry", "VENDOR_ID", "na", "VendorId", {}, "vendor_id", {}},
    PrecedenceCase {"vendorEmptyProperty", "VENDOR_ID", "", "VendorId", {}, "vendor_id", ""},
    PrecedenceCase {"vendorUndefinedOverridesRegistry", "VENDOR_ID2", {}, "VendorId2", "r2", "vendor_id2", ""},
    PrecedenceCase {"vendorNaKeepsRegistry", "VENDOR_ID3", "na", "VendorId3", "r3", "vendor_id3", "r3"},
    PrecedenceCase {"vendorPropertyWins", "VENDOR_ID1", "p1", "VendorId1", "r1", "vendor_id1", "p1"},
    PrecedenceCase {"vendorMarkerIsCaseSensitive", "VENDOR_ID", "NA", "VendorId", {}, "vendor_id", "NA"},
    PrecedenceCase {"distributorNaKeepsRegistry", "DISTRIBUTOR_ID", "na", "DistributorId", "rd", "distributor_id", "rd"},
    PrecedenceCase {"campaignUnderscoreKeepsRegistry", "CV_CAMPAIGN", "_", "CV_Campaign", "spring", "cv_campaign", "spring"},
    PrecedenceCase {"campaignUnderscoreNoRegistry", "CV_CAMPAIGN", "_", "CV_Campaign", {}, "cv_campaign", {}},
    PrecedenceCase {"campaignUndefinedIsEmpty", "CV_MEDIUM", {}, "CV_Medium", {}, "cv_medium", ""},
    PrecedenceCase {"campaignNaIsAText", "CV_SOURCE", "na", "CV_Source", {}, "cv_source", "na"},
    PrecedenceCase {"oldVersionMissing", "OLD_VERSION", {}, "Version", {}, "old_version", {}},
    PrecedenceCase {"oldVersionNa", "OLD_VERSION", "na", "Version", {}, "old_version", {}},
    PrecedenceCase {"oldVersionText", "OLD_VERSION", "3.9", "Version", {}, "old_version", "3.9"},
    PrecedenceCase {"versionPropertyAlwaysWins", "VERSION", {}, "Version", "3.0", "version", ""},
    PrecedenceCase {"instanceIdPropertyAlwaysWins", "INSTANCE_ID", "new", "InstanceId", "old", "instance_id", "new"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EventFixture, RegistryDefaultsComeFromTheProductKeyIn32BitViewFirst)
{
    sys.registry.set(ProductKey, RegistryView::Bits32, "VendorId", "from32");
    sys.registry.set(ProductKey, RegistryView::Bits64, "VendorId", "from64");
    EXPECT_EQ(eventObject()["vendor_id"], "from32");
    // The 32-bit view is opened first and wins. The 64-bit view supplies values only when the
    // 32-bit key is missing.
    EXPECT_EQ(sys.registry.opened.front(), std::make_pair(std::string(ProductKey), RegistryView::Bits32));

    sys.registry.keys.clear();
    sys.registry.set(ProductKey, RegistryView::Bits64, "VendorId", "from64");
    EXPECT_EQ(eventObject()["vendor_id"], "from64");
}

TEST_F(EventFixture, WithoutProductKeyEveryFieldHasItsMarker)
{
    InstallEventRecord record;
    // With no product key, readRegistryDefaults fills each field with its marker rather than
    // leaving it empty.
    readRegistryDefaults(record, sys.registry);
    EXPECT_EQ(record.version, "na");
    EXPECT_EQ(record.instanceId, "na");
    EXPECT_EQ(record.registerDate, "na");
    EXPECT_EQ(record.distributorId, "na");
    for (const auto& v : record.vendorIds)
        EXPECT_EQ(v, "na");
    for (const auto& c : record.campaign)
        EXPECT_EQ(c, "_");
}

// Numbers stored where texts are expected read as their decimal digits, as the DLL renders them.
TEST_F(EventFixture, NumberRegistryValuesReadAsDecimalText)
{
    // The largest DWORD and 2^40 as a QWORD check that both read as full decimal text. Indexes 2,
    // 3 and 5 of campaign hold content, medium and term.
    sys.registry.set(ProductKey, RegistryView::Bits32, "CV_Term", std::uint32_t {4294967295u});
    sys.registry.set(ProductKey, RegistryView::Bits32, "CV_Medium", std::uint64_t {1} << 40);
    sys.registry.set(ProductKey, RegistryView::Bits32, "CV_Content", "spring");
    InstallEventRecord record;
    record.productName = "CorvoVPN";
    readRegistryDefaults(record, sys.registry);
    EXPECT_EQ(record.campaign[5], "4294967295");
    EXPECT_EQ(record.campaign[2], "spring");
    EXPECT_EQ(record.campaign[3], "1099511627776");
}

TEST_F(EventFixture, HostileTextsStayValidJsonAndWhole)
{
    // The literal is split so the hex escape stops at 01 instead of taking the following "f".
    const std::string quoted = "a\"b\\c\nd\te\x01" "f";
    const std::string longText(1000, 'x');
    const std::string unicode = "Caf\xc3\xa9 \xe2\x82\xac";
    sys.installer.set("VENDOR_ID", quoted);
    sys.installer.set("CV_TERM", longText);
    sys.installer.set("MACHINE_ID", unicode);
    // Registry text shaped like JSON closing tokens must stay inside its string. object.back()
    // checks that client is still the last member.
    sys.registry.set(ProductKey, RegistryView::Bits32, "CV_Campaign", "}],{\"client\":\"x\"");
    const auto object = eventObject();
    EXPECT_EQ(object["vendor_id"], quoted);
    EXPECT_EQ(object["cv_term"], longText);
    EXPECT_EQ(object["machine_id"], unicode);
    EXPECT_EQ(object["cv_campaign"], "}],{\"client\":\"x\"");
    EXPECT_EQ(object.back(), "CORVO_VPN");
}

struct OsCase
{
    FileVersion version;
    const char* osId;
    const char* osBuild;
};

class OsVersion : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsVersion, TextsFromKernel32Version)
{
    const auto texts = osVersionTexts(GetParam().version);
    EXPECT_EQ(texts.osId, GetParam().osId);
    EXPECT_EQ(texts.osBuild, GetParam().osBuild);
}

// osId is major * 100 + minor, kept to 16 bits: 10.0 gives 1000 and 6.3 gives 603. osBuild is
// build.revision.
INSTANTIATE_TEST_SUITE_P(Table, OsVersion, ::testing::Values(
    OsCase {{10, 0, 19041, 1}, "1000", "19041.1"},
    OsCase {{6, 3, 9600, 17415}, "603", "9600.17415"},
    OsCase {{6, 1, 7601, 24545}, "601", "7601.24545"},
    OsCase {{700, 0, 0, 0}, "4464", "0.0"},          // 70000 wraps at 16 bits
    OsCase {{0, 0, 65535, 65535}, "0", "65535.65535"}));

TEST_F(EventFixture, FailedVersionProbeLeavesOsTextsEmpty)
{
    // A failed version probe keeps both members but leaves them empty.
    sys.probes.version.reset();
    const auto object = eventObject();
    EXPECT_EQ(object["ms_os_id"], "");
    EXPECT_EQ(object["ms_sp_id"], "");
}

struct PropertyCase
{
    const char* name;
    std::u16string value;
};

class ReadProperty : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(ReadProperty, FollowsTheSizeProtocol)
{
    FakeInstaller installer;
    installer.properties[u"P"] = GetParam().value;
    // Reads the value both as UTF-16 and as UTF-8. The non-ASCII row holds a character outside the
    // BMP as a surrogate pair, which must become a single four-byte UTF-8 sequence.
    EXPECT_EQ(readPropertyWide(installer, u"P"), GetParam().value);
    EXPECT_EQ(readProperty(installer, u"P"), toUtf8(GetParam().value));
    // At most four getProperty calls per pair of reads, for every length in the table.
    EXPECT_LE(installer.getCalls, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadProperty, ::testing::Values(
    PropertyCase {"empty", u""},
    PropertyCase {"oneUnit", u"x"},
    PropertyCase {"long", std::u16string(3000, u'y')},
    PropertyCase {"units255", std::u16string(255, u'a')},
    PropertyCase {"units256", std::u16string(256, u'b')},
    PropertyCase {"units257", std::u16string(257, u'c')},
    PropertyCase {"nonAscii", u"\u041c\u0438\u0440 \U0001F600"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadPropertyErrors, AnyFailureReadsAsEmpty)
{
    FakeInstaller installer;
    installer.set("P", "value");
    installer.failWith = 6;   // ERROR_INVALID_HANDLE
    // Any error code reads as empty text. A missing property reads as empty too, although here
    // every call fails anyway.
    EXPECT_EQ(readProperty(installer, u"P"), "");
    EXPECT_EQ(readProperty(installer, u"Missing"), "");
}
