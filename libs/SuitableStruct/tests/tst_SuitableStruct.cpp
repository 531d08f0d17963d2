/*
 * Checks SuitableStruct's exact byte layouts, hash values, round trips, envelope integrity, error
 * types and buffer storage in one Qt Test class. Data-driven slots pair a _data function that
 * builds rows with a slot that fetches and compares them. Layout rows encode while the rows are
 * built and compare hex strings, so a mismatch shows byte by byte. Two ways of plugging a type in
 * are exercised: structures exposing ssTuple, and a type with ssWrite and ssRead free functions in
 * its own namespace. Failures run through failureOf, which turns any exception into a comparable
 * string, and several checks confirm that a failed load leaves its target unchanged.
 */
#include <SuitableStruct/SuitableStruct.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <variant>

using Reading = std::function<void()>;
// Lets std::function<void()>, the same type as Reading, serve as a QTest column in
// readFailures_data.
Q_DECLARE_METATYPE(Reading)

using namespace SuitableStruct;

namespace {

// The two ways another library plugs a type in, as the header describes them.

// (a) A structure exposing its members: shaped like a persisted analytics queue entry.
struct QueueRecord
{
    QJsonValue eventData;

    // The const overload gives the members out for saving; the non-const one returns references
    // the loader can assign through.
    auto ssTuple() const { return std::tie(eventData); }
    auto ssTuple() { return std::tie(eventData); }
    bool operator==(const QueueRecord&) const = default;
};

// One value that combines an integer, a string, a map of records and a pair, so a single round
// trip exercises nesting of every container kind used here.
struct Nested
{
    qint64 id = 0;
    QString name;
    std::map<QString, QueueRecord> queue;
    std::pair<qint32, QByteArray> tagged;

    auto ssTuple() const { return std::tie(id, name, queue, tagged); }
    auto ssTuple() { return std::tie(id, name, queue, tagged); }
    bool operator==(const Nested&) const = default;
};

// The qint32 underlying type makes the enumeration encode as 4 bytes; the values 0 and 2 appear
// directly in the layout rows.
enum class Field : qint32 { Testing = 0, Analytics = 2 };

} // namespace

// (b) Free functions found by argument-dependent lookup: a two-alternative value with its own layout
// (structure prefix, one index byte, then the alternative).
namespace Demo {

struct Stamp
{
    std::variant<qint32, QString> value;
    bool operator==(const Stamp&) const = default;
};

void ssWrite(SuitableStruct::BufferWriter& w, const Stamp& v)
{
    // Emits the structure prefix, the leading 00 of the hook rows in plainLayout_data.
    w.writeVersion();
    // The alternative index takes one byte, so the layouts show 00 or 01 right after the prefix.
    w.writeInteger(static_cast<quint8>(v.value.index()));
    std::visit([&w](const auto& alternative) { w.write(alternative); }, v.value);
}

void ssRead(SuitableStruct::BufferReader& r, Stamp& v)
{
    r.skipVersion();
    // An index outside 0..1 throws; readFailures feeds index 07 to check that the hook's own error
    // reaches the caller.
    switch (r.readInteger<quint8>()) {
    case 0: v.value = r.read<qint32>(); break;
    case 1: v.value = r.read<QString>(); break;
    default: throw std::runtime_error("Unknown alternative");
    }
}

} // namespace Demo

namespace {

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

template<typename T>
QByteArray plain(const T& value)
{
    return ssSave(value).toQByteArray();
}

// "type: text" of whatever a call throws, "none" when it returns.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::out_of_range& e) {
        return QStringLiteral("out_of_range: ") + e.what();
    } catch (const std::length_error& e) {
        return QStringLiteral("length_error: ") + e.what();
    } catch (const std::runtime_error& e) {
        return QStringLiteral("runtime_error: ") + e.what();
    } catch (...) {
        return QStringLiteral("other");
    }
    return QStringLiteral("none");
}

// Byte i gets bits 8i..8i+7, least significant first: 9 gives 09 00 00 00 00 00 00 00.
QByteArray le64(quint64 v)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(v >> (8 * i));
    return out;
}

QByteArray le32(quint32 v)
{
    // The first 4 bytes of the 64-bit form, which hold the whole value because it fits in 32 bits.
    return le64(v).left(4);
}

// Envelope around arbitrary content bytes, with a correct hash: for checks that must get past it.
QByteArray envelopeAround(const QByteArray& content)
{
    const auto hashValue = hash(reinterpret_cast<const std::uint8_t*>(content.constData()),
                                static_cast<std::size_t>(content.size()));
    // Size as 8 little-endian bytes, then the 4-byte hash, then the content, matching the
    // protectedLayout rows.
    return le64(static_cast<quint64>(content.size())) + le32(hashValue) + content;
}

Nested sampleNested()
{
    Nested n;
    n.id = -5;
    n.name = QStringLiteral("naïve 🦊");
    // The keys are inserted out of order ("b" before "a"), so the map's own ordering is what gets
    // encoded.
    n.queue[QStringLiteral("b")] = {QJsonObject{{"event", 201}, {"ok", true}}};
    n.queue[QStringLiteral("a")] = {QJsonArray{1.25, "x", QJsonValue()}};
    n.tagged = {7, QByteArray(200, 'z')};
    return n;
}

} // namespace

class TestSuitableStruct : public QObject
{
    Q_OBJECT

private slots:
    void hashVectors_data();
    void hashVectors();

    void plainLayout_data();
    void plainLayout();
    void queueValueLayout();

    void roundTrips();

    void protectedLayout_data();
    void protectedLayout();
    void paddedEnvelopeDetectsEveryChangedByte();

    void readFailures_data();
    void readFailures();
    void failedReadLeavesTargetUntouched();

    void bufferStorage();
};

void TestSuitableStruct::hashVectors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("1 byte") << bytes("01") << 0x9e3779bau;
    QTest::newRow("2 bytes") << bytes("0102") << 0x9e377bbau;
    QTest::newRow("3 bytes") << bytes("010203") << 0xcd933c92u;
    QTest::newRow("one word") << bytes("01020304") << 0xa23a7bbau;
    // The remainder mixes the range's first byte (0x01), never the trailing 0x05...
    QTest::newRow("01 02 03 04 05") << bytes("0102030405") << 0xf75f7c92u;
    // ...so a different tail byte hashes the same.
    QTest::newRow("01 02 03 04 FF") << bytes("01020304ff") << 0xf75f7c92u;
    QTest::newRow("6 bytes") << bytes("010203040506") << 0xf75f7292u;
    QTest::newRow("7 bytes") << bytes("01020304050607") << 0x44b4884cu;
    // Same hash as the 7-byte row above although the last three bytes differ, just as with the
    // 5-byte pair.
    QTest::newRow("7 bytes, other tail") << bytes("01020304aabbcc") << 0x44b4884cu;
    QTest::newRow("two words") << bytes("0102030405060708") << 0xff567696u;
}

void TestSuitableStruct::hashVectors()
{
    QFETCH(QByteArray, input);
    QFETCH(quint32, expected);
    QCOMPARE(hash(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size())), expected);
}

void TestSuitableStruct::plainLayout_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // Little-endian two's complement: -2 gives fe ff ff ff.
    QTest::newRow("int32") << plain(qint32(-2)) << bytes("feffffff");
    QTest::newRow("uint64") << plain(quint64(0x0102030405060708)) << bytes("0807060504030201");
    QTest::newRow("4-byte enumeration") << plain(Field::Analytics) << bytes("02000000");
    QTest::newRow("one byte") << plain(quint8(7)) << bytes("07");
    // One prefix byte 00, an 8-byte little-endian length, then the raw bytes; "ab" gives length 2.
    QTest::newRow("byte array") << plain(QByteArray("ab")) << bytes("00" "0200000000000000" "6162");
    QTest::newRow("empty byte array") << plain(QByteArray()) << bytes("00" "0000000000000000");
    QTest::newRow("ascii string") << plain(QStringLiteral("ab")) << bytes("00" "0200000000000000" "6162");
    // Strings are stored as UTF-8 with their byte length: "aé" is 2 characters but 3 bytes, so the
    // length is 03.
    QTest::newRow("string, UTF-8") << plain(QStringLiteral("aé")) << bytes("00" "0300000000000000" "61c3a9");
    // The fox is two UTF-16 units in QString but one 4-byte UTF-8 sequence, so the length is 04.
    QTest::newRow("string, surrogate pair")
        << plain(QStringLiteral("🦊")) << bytes("00" "0400000000000000" "f09fa68a");
    // QDataStream form: big-endian, doubles in 8 bytes.
    QTest::newRow("json bool") << plain(QJsonValue(true)) << bytes("00" "0200000000000000" "0101");
    // After the prefix and 8-byte length comes a one-byte type tag and the 8-byte double, so the
    // length is 1 + 8 = 9.
    QTest::newRow("json double")
        << plain(QJsonValue(1.5)) << bytes("00" "0900000000000000" "02" "3ff8000000000000");
    // Tag, a 4-byte big-endian byte count of 2, then "a" as big-endian UTF-16: 1 + 4 + 2 = 7.
    QTest::newRow("json string")
        << plain(QJsonValue("a")) << bytes("00" "0700000000000000" "03" "00000002" "0061");
    // The object travels as compact JSON text: tag, 4-byte length 7, then the 7 text bytes; 1 + 4
    // + 7 = 12, hex 0c.
    QTest::newRow("json object")
        << plain(QJsonValue(QJsonObject{{"k", 1}}))
        << bytes("00" "0c00000000000000" "05" "00000007") + QByteArray(R"({"k":1})");
    // The pair prefix is followed by the members directly; the integer carries no prefix of its
    // own, the byte array does.
    QTest::newRow("pair") << plain(std::pair<qint32, QByteArray>(1, "x"))
                          << bytes("00" "01000000" "00" "0100000000000000" "78");
    QTest::newRow("empty map") << plain(std::map<Field, QByteArray>()) << bytes("00" "0000000000000000");
    // Encoded in key order whatever the initializer order: Testing (0) comes before Analytics (2).
    QTest::newRow("map in key order")
        << plain(std::map<Field, QByteArray>{{Field::Analytics, "q"}, {Field::Testing, ""}})
        << bytes("00" "0200000000000000"
                 "00" "00000000" "00" "0000000000000000"
                 "00" "02000000" "00" "0100000000000000" "71");
    // Layout written by Demo::ssWrite: prefix, index byte, then the alternative in its own
    // encoding.
    QTest::newRow("free-function hook, alternative 0")
        << plain(Demo::Stamp{qint32(-1)}) << bytes("00" "00" "ffffffff");
    QTest::newRow("free-function hook, alternative 1")
        << plain(Demo::Stamp{QStringLiteral("z")}) << bytes("00" "01" "00" "0100000000000000" "7a");
}

void TestSuitableStruct::plainLayout()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(), expected.toHex());
}

// The persisted analytics queue: map prefix, count, then per entry the pair prefix, the identifier as a
// string, the record prefix and the payload as a JSON value.
void TestSuitableStruct::queueValueLayout()
{
    // "u2" is listed first but encoded after "u1" because std::map orders its keys.
    const std::map<QString, QueueRecord> queue{{"u2", {QJsonValue(true)}}, {"u1", {QJsonValue(1.5)}}};
    const QByteArray expected = bytes("00" "0200000000000000"
                                      "00" "00" "0200000000000000" "7531" "00" "00" "0900000000000000"
                                      "023ff8000000000000"
                                      "00" "00" "0200000000000000" "7532" "00" "00" "0200000000000000"
                                      "0101");
    QCOMPARE(plain(queue).toHex(), expected.toHex());

    std::map<QString, QueueRecord> decoded;
    // Decoding the hand-written bytes checks that the reader agrees with the layout, not just the
    // writer.
    ssLoad(expected, decoded);
    QCOMPARE(decoded, queue);
}

namespace {

template<typename T>
void checkRoundTrip(const T& value, const char* what)
{
    // Each value goes through both the plain and the protected path and must compare equal with ==
    // afterwards.
    const Buffer encoded = ssSave(value);
    T decoded{};
    ssLoad(encoded, decoded);
    QVERIFY2(decoded == value, what);

    T fromProtected{};
    ssLoadProtected(ssSaveProtected(value), fromProtected);
    QVERIFY2(fromProtected == value, what);
}

} // namespace

void TestSuitableStruct::roundTrips()
{
    // Range extremes expose sign and width handling.
    checkRoundTrip(std::numeric_limits<qint64>::min(), "int64 min");
    checkRoundTrip(std::numeric_limits<quint32>::max(), "uint32 max");
    checkRoundTrip(qint16(-300), "int16");
    checkRoundTrip(true, "bool");
    checkRoundTrip(Field::Analytics, "enumeration");
    checkRoundTrip(QByteArray(1000, '\xff'), "large byte array");
    checkRoundTrip(QString(), "empty string");
    checkRoundTrip(QStringLiteral("ascii then é then 🦊 then ascii"), "mixed string");
    // Null, Undefined, a negative fraction and a nested object holding an array must all survive
    // both paths.
    for (const QJsonValue& v : {QJsonValue(), QJsonValue(QJsonValue::Undefined), QJsonValue(-0.1),
                                QJsonValue(QJsonObject{{"a", QJsonArray{1, QJsonObject{{"b", "c"}}}}})})
        checkRoundTrip(v, "json");
    // Compared with ==, so the iteration order used in the encoding does not affect the check.
    checkRoundTrip(std::unordered_map<qint32, QString>{{1, "one"}, {2, "two"}, {3, ""}}, "unordered map");
    // A multimap keeps equal keys in their stored order.
    checkRoundTrip(std::multimap<QString, qint32>{{"u", 3}, {"u", 1}, {"a", 2}, {"u", 2}}, "multimap");
    checkRoundTrip(std::tuple<qint8, QString, quint64>{-1, "t", 9}, "tuple");
    checkRoundTrip(sampleNested(), "nested structure");
    checkRoundTrip(Demo::Stamp{QStringLiteral("🦊")}, "free-function hook");
}

void TestSuitableStruct::protectedLayout_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // content: 00 x5, then the integer's bytes directly; hash of 00 00 00 00 00 05 00 00 00.
    QTest::newRow("integer")
        << ssSaveProtected(qint32(5)).toQByteArray()
        << bytes("0900000000000000" "2eef5dfb" "0000000000" "05000000");
    // A structure with one map member, as the settings record: envelope, record version, map prefix.
    struct Record
    {
        std::map<Field, QByteArray> values;
        auto ssTuple() const { return std::tie(values); }
        auto ssTuple() { return std::tie(values); }
    };
    // Content is 5 zero bytes, the record prefix, the map prefix and an 8-byte count of 0: 5 + 1 +
    // 1 + 8 = 15, hex 0f.
    QTest::newRow("record with empty map")
        << ssSaveProtected(Record{}).toQByteArray()
        << bytes("0f00000000000000" "a56ade8b" "0000000000" "00" "00" "0000000000000000");
    // WholeWords pads the 9 content bytes with zeros to 12, and the size field then reads 0c.
    QTest::newRow("padded to whole words")
        << ssSaveProtected(qint32(5), EnvelopePadding::WholeWords).toQByteArray()
        << bytes("0c00000000000000" "2eef5dfb" "0000000000" "05000000" "000000");
}

void TestSuitableStruct::protectedLayout()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(), expected.toHex());

    // Opening an envelope consumes exactly 12 + S bytes, padding included.
    const QByteArray twoInARow = actual + actual;
    BufferReader reader(twoInARow);
    Envelope::open(reader);
    // The first open ends exactly at the start of the second copy, so no byte beyond 12 + S is
    // consumed.
    QCOMPARE(reader.position(), std::size_t(actual.size()));
    Envelope::open(reader);
    QVERIFY(reader.atEnd());
}

// Without padding the last S mod 4 content bytes sit outside the hash; with it, any change is caught.
void TestSuitableStruct::paddedEnvelopeDetectsEveryChangedByte()
{
    // "abcde" makes the content length not a multiple of 4, as the next check confirms.
    const std::map<Field, QByteArray> value{{Field::Analytics, "abcde"}};
    const QByteArray unpadded = ssSaveProtected(value).toQByteArray();
    QVERIFY(unpadded.size() % 4 != 0);
    QByteArray tailChanged = unpadded;
    // Changing only the last byte goes unnoticed: the load returns normally.
    tailChanged[tailChanged.size() - 1] = 'X';
    QCOMPARE(failureOf([&] { std::map<Field, QByteArray> v; ssLoadProtected(tailChanged, v); }),
             QStringLiteral("none"));

    const QByteArray padded = ssSaveProtected(value, EnvelopePadding::WholeWords).toQByteArray();
    for (int i = 0; i < padded.size(); ++i) {
        // Flips the lowest and the highest bit of each byte in turn; every change must throw.
        for (const char flip : {'\x01', '\x80'}) {
            QByteArray changed = padded;
            changed[i] = static_cast<char>(changed[i] ^ flip);
            // Prefilled so that any partial write before the throw would show up in the next
            // check.
            std::map<Field, QByteArray> target{{Field::Testing, "keep"}};
            const QString failure = failureOf([&] { ssLoadProtected(changed, target); });
            QVERIFY2(failure != QStringLiteral("none"), qPrintable(QStringLiteral("byte %1 accepted").arg(i)));
            QCOMPARE(target.at(Field::Testing), QByteArray("keep"));
        }
    }
}

void TestSuitableStruct::readFailures_data()
{
    QTest::addColumn<std::function<void()>>("read");
    QTest::addColumn<QString>("expected");

    // Each row gets its own input, read as a qint32 from the protected form.
    auto protectedInt = [](QByteArray input) {
        return std::function<void()>([input] { qint32 v = 0; ssLoadProtected(input, v); });
    };
    // With hash 0 the empty content passes the check (an empty input hashes to 0 per hashVectors),
    // and reading the integer then runs out of bytes; a nonzero hash on empty content fails the
    // integrity check first.
    QTest::newRow("envelope S=0, hash 0") << protectedInt(bytes("0000000000000000" "00000000"))
                                          << "out_of_range: Out of range";
    QTest::newRow("envelope S=0, other hash") << protectedInt(bytes("0000000000000000" "01000000"))
                                              << "runtime_error: Integrity check failed!";
    // A size with a bit above the low 32 set is refused before anything else is read.
    QTest::newRow("envelope size above 32 bits")
        << protectedInt(bytes("0000000001000000" "00000000")) << "runtime_error: Can't load! Buffer is too large!";
    QTest::newRow("envelope shorter than S") << protectedInt(bytes("0a00000000000000" "00000000" "0000"))
                                             << "out_of_range: Out of range";
    QTest::newRow("envelope header cut") << protectedInt(bytes("0900000000")) << "out_of_range: Out of range";
    QTest::newRow("empty input") << protectedInt(QByteArray()) << "out_of_range: Out of range";
    QTest::newRow("changed content") << protectedInt(bytes("0900000000000000" "2eef5dfb" "0000000000" "06000000"))
                                     << "runtime_error: Integrity check failed!";
    // The content ends at S even though more bytes follow in the source.
    const QByteArray truncatedArray = bytes("0000000000" "00" "0300000000000000" "6162");
    QTest::newRow("content read stops at S")
        << std::function<void()>([input = envelopeAround(truncatedArray) + "cdef"] {
               QByteArray v;
               ssLoadProtected(input, v);
           })
        << "out_of_range: Out of range";

    // The target is captured by value and the lambda is mutable, so each row carries its own
    // target type.
    auto plainRead = [](QByteArray input, auto target) {
        return std::function<void()>([input, target]() mutable { ssLoad(input, target); });
    };
    QTest::newRow("byte array longer than data")
        << plainRead(bytes("00" "0500000000000000" "6162"), QByteArray()) << "out_of_range: Out of range";
    // A length of ffffffff in the low 32 bits, far beyond the data, is reported as out_of_range,
    // not length_error.
    QTest::newRow("byte array length, huge low bits")
        << plainRead(bytes("00" "ffffffff00000000" "6162"), QByteArray()) << "out_of_range: Out of range";
    QTest::newRow("truncated integer") << plainRead(bytes("010203"), qint32()) << "out_of_range: Out of range";
    // A count above the container's limit is a length_error, raised before any entry is read.
    QTest::newRow("map count beyond the container")
        << plainRead(bytes("00" "ffffffffffffffff"), std::map<qint32, QByteArray>())
        << "length_error: map/set too long";
    QTest::newRow("unordered map count beyond the container")
        << plainRead(bytes("00" "ffffffffffffffff"), std::unordered_map<qint32, QByteArray>())
        << "length_error: unordered_map/set too long";
    // A count of 2^32 is within the container's limit, but the data holds only part of one entry,
    // so reading fails as out_of_range.
    QTest::newRow("map count beyond the data")
        << plainRead(bytes("00" "0000000100000000" "00" "01000000"), std::unordered_map<qint32, qint32>())
        << "out_of_range: Out of range";
    QTest::newRow("json bytes that are not a value")
        << plainRead(bytes("00" "0200000000000000" "7f00"), QJsonValue())
        << "runtime_error: Can't load! Corrupted JSON value!";
    QTest::newRow("json object cut short")
        << plainRead(bytes("00" "0600000000000000" "05" "00000007" "7b"), QJsonValue())
        << "runtime_error: Can't load! Corrupted JSON value!";
    // Index 07 reaches the default branch of Demo::ssRead.
    QTest::newRow("hook rejects its input") << plainRead(bytes("00" "07"), Demo::Stamp()) << "runtime_error: Unknown alternative";
}

void TestSuitableStruct::readFailures()
{
    QFETCH(std::function<void()>, read);
    QFETCH(QString, expected);
    QCOMPARE(failureOf(read), expected);
}

// Every prefix of a valid encoding fails, and the target keeps its old value each time.
void TestSuitableStruct::failedReadLeavesTargetUntouched()
{
    const Nested original = sampleNested();
    const QByteArray full = plain(original);
    const QByteArray sealed = ssSaveProtected(original).toQByteArray();

    Nested previous;
    previous.name = QStringLiteral("previous");
    previous.queue[QStringLiteral("kept")] = {QJsonValue(1)};

    // Every shorter length, from empty to one byte short, must fail.
    for (int cut = 0; cut < full.size(); ++cut) {
        Nested target = previous;
        QVERIFY(failureOf([&] { ssLoad(full.left(cut), target); }) != QStringLiteral("none"));
        QVERIFY2(target == previous, qPrintable(QStringLiteral("changed after a cut at %1").arg(cut)));
    }
    // The protected form too, whether the cut falls in the header or in the content.
    for (int cut = 0; cut < sealed.size(); ++cut) {
        Nested target = previous;
        QVERIFY(failureOf([&] { ssLoadProtected(sealed.left(cut), target); }) != QStringLiteral("none"));
        QVERIFY(target == previous);
    }

    Nested target = previous;
    // The complete input succeeds and replaces everything: the "kept" queue entry and the
    // "previous" name are gone, or the equality check would fail.
    ssLoad(full, target);
    QVERIFY(target == original);

    // Default members with content of their own are replaced, not merged into.
    struct WithDefaults
    {
        std::map<qint32, qint32> m{{1, 1}};
        auto ssTuple() const { return std::tie(m); }
        auto ssTuple() { return std::tie(m); }
    };
    WithDefaults loaded;
    // loaded starts with {1, 1}; after the load only {2, 2} is left.
    ssLoad(plain(WithDefaults{std::map<qint32, qint32>{{2, 2}}}), loaded);
    QCOMPARE(loaded.m, (std::map<qint32, qint32>{{2, 2}}));
}

void TestSuitableStruct::bufferStorage()
{
    Buffer small;
    // 80 bytes still fit inline; the 81st appended below moves the content to the heap.
    small.append(QByteArray(80, 'a').constData(), 80);
    QVERIFY(small.isInline());
    Buffer large = small;
    large.appendByte('b');
    QVERIFY(!large.isInline());
    QCOMPARE(large.toQByteArray(), QByteArray(80, 'a') + 'b');

    // Moves keep the content whether it sits inline or on the heap; the source ends up empty.
    Buffer movedSmall = std::move(small);
    QCOMPARE(movedSmall.toQByteArray(), QByteArray(80, 'a'));
    // The moved-from buffer reads as empty.
    QCOMPARE(small.size(), std::size_t(0));
    Buffer target = large;
    target = std::move(movedSmall); // heap-backed target receives inline content
    QCOMPARE(target.toQByteArray(), QByteArray(80, 'a'));
    target.append(large);
    QCOMPARE(target.toQByteArray(), QByteArray(80, 'a') + QByteArray(80, 'a') + 'b');

    QCOMPARE(Buffer::fromQByteArray("xyz").toQByteArray(), QByteArray("xyz"));
    // 1 + (1 + 8 + 5) + (1 + 8 + 50) = 74 bytes, within the 80 that stay inline.
    QVERIFY(ssSave(std::pair<QString, QByteArray>("short", QByteArray(50, 'x'))).isInline());
    // 12 header bytes + 5 zero bytes + map prefix and count 9 + entry (1 + 4 + 1 + 8 + 40) = 80,
    // exactly the inline size.
    QVERIFY(ssSaveProtected(std::map<Field, QByteArray>{{Field::Analytics, QByteArray(40, 'x')}}).isInline());
}

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(TestSuitableStruct)
#include "tst_SuitableStruct.moc"
