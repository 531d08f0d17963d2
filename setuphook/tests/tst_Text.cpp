#include "Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace setuphook;

struct Utf8Case
{
    const char* name;
    std::u16string in;
    std::string out;
};

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf16ToUtf8, ConvertsAndNeverEmitsInvalidBytes)
{
    const auto& c = GetParam();
    const std::string out = toUtf8(c.in);
    EXPECT_EQ(out, c.out);
    // Whatever the input, the JSON writer must accept the result.
    EXPECT_NO_THROW((void)nlohmann::json(out).dump());
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16ToUtf8, ::testing::Values(
    Utf8Case {"ascii", u"Intel(R) UHD", "Intel(R) UHD"},
    Utf8Case {"latin1", u"Caf\u00e9", "Caf\xc3\xa9"},
    Utf8Case {"cyrillic", u"\u041c\u0438\u0440", "\xd0\x9c\xd0\xb8\xd1\x80"},
    Utf8Case {"bmp", u"\u20ac", "\xe2\x82\xac"},
    Utf8Case {"surrogatePair", u"\U0001F600", "\xf0\x9f\x98\x80"},
    Utf8Case {"loneHigh", std::u16string {u'a', char16_t(0xD83D), u'b'}, "a\xef\xbf\xbd" "b"},
    Utf8Case {"loneLowAtEnd", std::u16string {u'a', char16_t(0xDE00)}, "a\xef\xbf\xbd"},
    Utf8Case {"embeddedNul", std::u16string {u'a', u'\0', u'b'}, std::string("a\0b", 3)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Utf8ToUtf16, RoundTripsValidTextAndReplacesBrokenBytes)
{
    for (const std::u16string text : {u"", u"plain", u"Caf\u00e9 \u20ac \U0001F600"})
        EXPECT_EQ(toUtf16(toUtf8(text)), text);

    EXPECT_EQ(toUtf16("a\xff" "b"), u"a\ufffdb");
    EXPECT_EQ(toUtf16("\xc3"), u"\ufffd");                  // truncated sequence
    EXPECT_EQ(toUtf16("\xc0\xaf"), u"\ufffd");              // overlong '/'
    EXPECT_EQ(toUtf16("\xed\xa0\x80"), u"\ufffd");          // encoded surrogate
}

struct EscapeCase
{
    const char* name;
    std::string in;
    std::string out;
};

class JsonEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscape, ProducesALiteralThatParsesBackToTheInput)
{
    const auto& c = GetParam();
    const std::string escaped = jsonEscape(c.in);
    EXPECT_EQ(escaped, c.out);
    EXPECT_EQ(nlohmann::json::parse("\"" + escaped + "\"").get<std::string>(), c.in);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonEscape, ::testing::Values(
    EscapeCase {"plain", "1.2.3", "1.2.3"},
    EscapeCase {"quote", "say \"hi\"", "say \\\"hi\\\""},
    EscapeCase {"backslash", "C:\\Program Files\\", "C:\\\\Program Files\\\\"},
    EscapeCase {"newlines", "a\r\nb\tc", "a\\r\\nb\\tc"},
    EscapeCase {"control", std::string("x\x01y\x1f", 4), "x\\u0001y\\u001f"},
    EscapeCase {"nul", std::string("a\0b", 3), "a\\u0000b"},
    EscapeCase {"nonAsciiKept", "Caf\xc3\xa9", "Caf\xc3\xa9"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PercentEncode, KeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode("a b&c=d?e#f/g+h%"), "a%20b%26c%3Dd%3Fe%23f%2Fg%2Bh%25");
    EXPECT_EQ(percentEncode("\"}]"), "%22%7D%5D");
    EXPECT_EQ(percentEncode("\xc3\xa9"), "%C3%A9");
    EXPECT_EQ(percentEncode(""), "");
}
