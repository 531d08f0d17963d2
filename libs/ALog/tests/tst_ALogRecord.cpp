// Records and what streaming writes into them: inline/heap message storage and the item renderers.

#include <ALog/Record.h>
#include <ALog/Renderers.h>
#include <ALog/Severity.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Render = std::function<void(ALog::Record&)>;

// Polymorphic base, so a pointer to it can be rendered with the dynamic type of the object.
struct Shape
{
    virtual ~Shape() = default;
};
struct Circle : Shape
{
};
// Not polymorphic, so its pointers are rendered with the static type.
struct Plain
{
    int value = 0;
};

// Writes "0x" and upper-case hex padded to two digits per pointer byte (16 digits on a 64-bit
// build), the width the renderer uses for addresses.
std::string hexAddress(const void* pointer)
{
    // Room for "0x", two digits per byte and the terminating null.
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof(text), "0x%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

ALog::Record newRecord()
{
    return ALog::Record(ALog::Debug, 1, "dir/file.cpp", "file.cpp", "function");
}

// Returns only the message text, without time, severity or location.
std::string rendered(const Render& render)
{
    ALog::Record record = newRecord();
    render(record);
    return std::string(record.text());
}

} // namespace

// Lets std::function callbacks be stored in QTest data columns.
Q_DECLARE_METATYPE(Render)

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    void newRecordState();
    void messageStorage_data();
    void messageStorage();
    void copyAndMoveKeepLongMessages();
    void renderers_data();
    void renderers();
    void pointers();
    void separators_data();
    void separators();
};

void TestRecord::newRecordState()
{
    const ALog::Record record(ALog::Warn, 42, "a/b/c.cpp", "c.cpp", "run");
    // QuoteStrings must be the only flag set on a new record.
    QCOMPARE(record.flags, std::uint32_t(ALog::Record::QuoteStrings));
    // Warn is expected to carry the value 3.
    QCOMPARE(record.severity, 3);
    QCOMPARE(record.line, 42);
    QVERIFY(record.module == nullptr);
    QVERIFY(record.text().empty());
    // The time stamp and thread number are filled in at construction.
    QVERIFY(record.timestamp > 0);
    QCOMPARE(record.threadNumber, ALog::Record::currentThreadNumber());
}

void TestRecord::messageStorage_data()
{
    QTest::addColumn<int>("firstPart");
    QTest::addColumn<int>("secondPart");
    QTest::addColumn<bool>("inlineExpected");

    // Inline storage holds up to 80 bytes; the rows test both sides of that limit, including a
    // second append that crosses it (79 + 2 = 81).
    QTest::newRow("empty") << 0 << 0 << true;
    QTest::newRow("exactly 80 bytes") << 80 << 0 << true;
    QTest::newRow("81 bytes") << 81 << 0 << false;
    QTest::newRow("79 + 1") << 79 << 1 << true;
    QTest::newRow("79 + 2 crosses the boundary") << 79 << 2 << false;
    QTest::newRow("long") << 5000 << 17 << false;
}

void TestRecord::messageStorage()
{
    QFETCH(int, firstPart);
    QFETCH(int, secondPart);
    QFETCH(bool, inlineExpected);

    const std::string first(static_cast<std::size_t>(firstPart), 'a');
    const std::string second(static_cast<std::size_t>(secondPart), 'b');
    ALog::Record record = newRecord();
    // Both parts are const char*, which are written unquoted, so the text must be exactly first +
    // second even after the switch to heap storage.
    record << first.c_str() << second.c_str();

    QCOMPARE(record.message.isInline(), inlineExpected);
    QCOMPARE(std::string(record.text()), first + second);
}

void TestRecord::copyAndMoveKeepLongMessages()
{
    const std::string text(200, 'x');
    ALog::Record original = newRecord();
    original << text.c_str();

    ALog::Record copy = original;
    QCOMPARE(std::string(copy.text()), text);
    // A copy of a heap message gets a buffer of its own.
    QVERIFY(copy.message.data() != original.message.data());

    ALog::Record moved = std::move(original);
    QCOMPARE(std::string(moved.text()), text);
    // A moved-from record is empty and back on its inline storage, ready for reuse.
    QVERIFY(original.message.empty());
    QVERIFY(original.message.isInline());

    // Assigning a short record over a long one must not keep stale bytes.
    ALog::Record shortRecord = newRecord();
    shortRecord << "short";
    // Copying the 5-byte message over the 200-byte one must leave "short" and no trailing x's.
    moved = shortRecord;
    QCOMPARE(std::string(moved.text()), std::string("short"));
}

void TestRecord::renderers_data()
{
    QTest::addColumn<Render>("render");
    QTest::addColumn<QString>("expected");

    // Turns a name, a render callback and UTF-8 expected text into one data row.
    auto row = [](const char* name, Render render, const char* expected) {
        QTest::newRow(name) << render << QString::fromUtf8(expected);
    };

    // A const char* is written as is, while the other string types below are quoted because of
    // QuoteStrings.
    row("literal is not quoted", [](ALog::Record& r) { r << "text"; }, "text");
    // A null const char* adds nothing to the text.
    row("null literal is empty", [](ALog::Record& r) { r << static_cast<const char*>(nullptr); }, "");
    row("QString is quoted UTF-8", [](ALog::Record& r) { r << QString::fromUtf8("M\u00fcnchen"); },
        "\"M\u00fcnchen\"");
    row("std::string is quoted", [](ALog::Record& r) { r << std::string("abc"); }, "\"abc\"");
    // Converting a QString to UTF-8 bytes is how to log it without quotes.
    row("QString unquoted via bytes", [](ALog::Record& r) { r << QString("abc").toUtf8().constData(); }, "abc");
    row("other Qt texts are quoted like QString",
        [](ALog::Record& r) { r << QLatin1String("lat") << QStringView(u"view") << QUrl("https://example.org/a?b=1"); },
        "\"lat\"\"view\"\"https://example.org/a?b=1\"");
    // By default items follow each other directly, with no separator.
    row("items are concatenated", [](ALog::Record& r) { r << "get(" << QString("key") << ")"; }, "get(\"key\")");
    row("bool", [](ALog::Record& r) { r << true << false; }, "truefalse");
    row("char", [](ALog::Record& r) { r << 'x'; }, "x");
    row("negative int", [](ALog::Record& r) { r << -42; }, "-42");
    row("unsigned 64-bit max", [](ALog::Record& r) { r << std::numeric_limits<unsigned long long>::max(); },
        "18446744073709551615");
    row("64-bit min", [](ALog::Record& r) { r << std::numeric_limits<long long>::min(); }, "-9223372036854775808");
    // signed and unsigned char print as numbers, unlike plain char, which prints as a character.
    row("small integer types are numbers",
        [](ALog::Record& r) { r << static_cast<signed char>(-5) << ' ' << static_cast<unsigned char>(200); },
        "-5 200");
    // A pair renders as "(first, second)"; inside pairs and containers, literals are quoted too.
    row("pair quotes strings", [](ALog::Record& r) { r << std::make_pair(QString("a"), 1); }, "(\"a\", 1)");
    row("pair quotes literals", [](ALog::Record& r) { r << std::make_pair("k", std::string("v")); },
        "(\"k\", \"v\")");
    // A container shows its size, then "No data" or its items joined by ", ".
    row("empty container", [](ALog::Record& r) { r << std::vector<int>(); }, "{Container; Size: 0; No data}");
    row("container", [](ALog::Record& r) { r << std::vector<int>{1, 2, 3}; },
        "{Container; Size: 3; Data = 1, 2, 3}");
    row("container of strings", [](ALog::Record& r) { r << QStringList{"a", "b"}; },
        "{Container; Size: 2; Data = \"a\", \"b\"}");
    row("container of literals", [](ALog::Record& r) { r << std::vector<const char*>{"x"}; },
        "{Container; Size: 1; Data = \"x\"}");
    row("map of pairs", [](ALog::Record& r) { r << std::map<std::string, int>{{"a", 1}, {"b", 2}}; },
        "{Container; Size: 2; Data = (\"a\", 1), (\"b\", 2)}");
    row("nested containers", [](ALog::Record& r) { r << std::vector<std::vector<int>>{{}, {7}}; },
        "{Container; Size: 2; Data = {Container; Size: 0; No data}, {Container; Size: 1; Data = 7}}");
    // Literals are quoted only inside the container or pair; " after " and "!" come out unquoted
    // again.
    row("quoting ends with the container",
        [](ALog::Record& r) { r << std::vector<QString>{"q"} << " after " << std::make_pair(1, 2) << "!"; },
        "{Container; Size: 1; Data = \"q\"} after (1, 2)!");
    // A QJsonValue that is neither an object nor an array is printed as an indented document under
    // an empty key; the whole document text is quoted.
    row("json number", [](ALog::Record& r) { r << QJsonValue(5); },
        "{Json; Value; Content = \"{\n    \"\": 5\n}\n\"}");
    row("json string", [](ALog::Record& r) { r << QJsonValue("s"); },
        "{Json; Value; Content = \"{\n    \"\": \"s\"\n}\n\"}");
    row("json null", [](ALog::Record& r) { r << QJsonValue(); },
        "{Json; Value; Content = \"{\n    \"\": null\n}\n\"}");
    row("json object", [](ALog::Record& r) { r << QJsonValue(QJsonObject{{"a", 1}}); },
        "{Json; Object; Content = \"{\n    \"a\": 1\n}\n\"}");
    row("json empty object", [](ALog::Record& r) { r << QJsonValue(QJsonObject()); },
        "{Json; Object; Content = \"{\n}\n\"}");
    row("json array", [](ALog::Record& r) { r << QJsonValue(QJsonArray{1, "x"}); },
        "{Json; Array; Content = \"[\n    1,\n    \"x\"\n]\n\"}");
    row("json object streamed directly", [](ALog::Record& r) { r << QJsonObject{{"a", true}}; },
        "{Json; Object; Content = \"{\n    \"a\": true\n}\n\"}");
    // An empty optional renders as "std::optional()", a filled one wraps the rendering of its
    // value.
    row("empty optional json", [](ALog::Record& r) { r << std::optional<QJsonValue>(); }, "std::optional()");
    row("optional json", [](ALog::Record& r) { r << std::optional<QJsonValue>(QJsonValue(false)); },
        "std::optional({Json; Value; Content = \"{\n    \"\": false\n}\n\"})");
}

void TestRecord::renderers()
{
    QFETCH(Render, render);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(rendered(render)), expected);
}

void TestRecord::pointers()
{
    Circle circle;
    Shape* shape = &circle;
    Plain plain;

    // The dynamic type of a polymorphic object, the static type otherwise; addresses at full width.
    QCOMPARE(rendered([&](ALog::Record& r) { r << shape; }),
             std::string("(") + typeid(Circle).name() + "*)" + hexAddress(&circle));
    QCOMPARE(rendered([&](ALog::Record& r) { r << &plain; }),
             std::string("(") + typeid(Plain).name() + "*)" + hexAddress(&plain));
    // A null pointer keeps its static type and prints as all zeros at full width.
    QCOMPARE(rendered([&](ALog::Record& r) { r << static_cast<Shape*>(nullptr); }),
             std::string("(") + typeid(Shape).name() + "*)0x" + std::string(2 * sizeof(void*), '0'));
}

void TestRecord::separators_data()
{
    QTest::addColumn<Render>("render");
    QTest::addColumn<QString>("expected");

    // SkipSeparator suppresses the separator before the first item only; each later item is
    // preceded by " ".
    QTest::newRow("separator between items, skipped for the first")
        << Render([](ALog::Record& r) {
               r.setSeparator(" ");
               r.flags |= ALog::Record::SkipSeparator;
               r << "a" << 1 << true;
           })
        << "a 1 true";
    QTest::newRow("pending skips")
        << Render([](ALog::Record& r) {
               r.setSeparator("|");
               // The two pending skips are used up by "a" and "b", so only "c" gets the separator:
               // "ab|c".
               r.skipSeparators(2);
               r << "a" << "b" << "c";
           })
        << "ab|c";
    // A container or a pair counts as one item: separators go around it, while its elements keep
    // their ", ".
    QTest::newRow("no separators inside composite items")
        << Render([](ALog::Record& r) {
               r.setSeparator(" ");
               r.flags |= ALog::Record::SkipSeparator;
               r << 1 << std::vector<int>{2, 3} << std::make_pair(4, 5) << 6;
           })
        << "1 {Container; Size: 2; Data = 2, 3} (4, 5) 6";
}

void TestRecord::separators()
{
    QFETCH(Render, render);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(rendered(render)), expected);
}

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_ALogRecord.moc"
