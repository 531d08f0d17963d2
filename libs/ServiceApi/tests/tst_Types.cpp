// Values shared with the VPN service: computed properties, equality, stream and log forms, registration.

#include <ServiceApi/CAT.h>
#include <ServiceApi/VCT.h>

#include <ALog/ALog.h>
#include <ALog/Testing/LogCapture.h>
#include <SuitableStruct/Hash.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>

#include <functional>

ALOG_MODULE("TypesTest");

using ALog::Testing::LogCapture;
using Mutation = std::function<void(VCT::VpnStatus&)>;
// Both std::function types must be declared metatypes before QTest data columns can hold them;
// Mutation rows drive statusEquality and the void() rows drive logText.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// Gives each stored field a non-default value, so each statusEquality row can change exactly one
// field and the stream, log and QML tests see a non-empty value in every position.
VCT::VpnStatus fullStatus()
{
    VCT::VpnStatus s;
    s.state = VCT::State::Connected;
    s.error.code = VCT::Error::NetworkError;
    s.lockedLocation = QStringLiteral("DE");
    s.statusReady = true;
    s.statusCountryIso2 = QStringLiteral("DE");
    s.statusContinent = QStringLiteral("Europe");
    s.statusIp = QStringLiteral("192.0.2.7");
    s.connectionDuration.hours = 1;
    s.connectionDuration.minutes = 2;
    s.connectionDuration.seconds = 3;
    return s;
}

// The protected envelope around a value body, built here independently of the encoder under test.
QByteArray envelope(const QByteArray& body)
{
    // Content is six zero bytes followed by the body, so a 6-byte body gives 12 bytes of content.
    const QByteArray content = QByteArray(6, '\0') + body;
    // The 12-byte header holds the content size as a little-endian 64-bit number at offset 0 and
    // the content's hash as a little-endian 32-bit number at offset 8; continuing the example, the
    // size field reads 12 and the whole envelope is 24 bytes.
    QByteArray out(12, '\0');
    qToLittleEndian<quint64>(static_cast<quint64>(content.size()), out.data());
    qToLittleEndian<quint32>(SuitableStruct::hash(reinterpret_cast<const std::uint8_t*>(content.constData()),
                                                  static_cast<std::size_t>(content.size())),
                             out.data() + 8);
    return out + content;
}

// Writes the bytes the way QDataStream writes any QByteArray, a length prefix and then the data,
// which is the form lastUsageTimeBytes expects operator<< of LastUsageTime to produce from
// toBytes().
QByteArray streamed(const QByteArray& bytes)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << bytes;
    return out;
}

// Carries milliseconds, so every round trip below must keep sub-second precision and not only
// whole seconds.
const QDateTime sampleUtc(QDate(2024, 3, 1), QTime(12, 34, 56, 789), Qt::UTC);

// Last line's message part and severity tag.
std::pair<std::string, std::string> lastLine()
{
    // Only the newest captured line matters; an empty capture gives an empty message and tag,
    // which then fails the comparison in logText.
    const std::vector<std::string> lines = LogCapture::take();
    if (lines.empty())
        return {};
    std::string line = lines.back();
    // Strips the line terminator so that the message, taken up to the end of the line, compares
    // equal to the expected text.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // The severity tag sits between the first '[' after the "T#" marker and the next ']'; it may
    // carry padding, which logText trims away.
    const auto severityAt = line.find("[", line.find("T#"));
    const std::string severity = line.substr(severityAt + 1, line.find(']', severityAt) - severityAt - 1);
    // The message begins three characters past the "]  " that follows the "[::" marker and runs to
    // the end of the line.
    const auto messageAt = line.find("]  ", line.find("[::"));
    return {line.substr(messageAt + 3), severity};
}

} // namespace

class TypesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Capture must be in place before any test logs; registering both namespaces makes the
        // types known by name, streamable inside a QVariant and usable from QML, which
        // metatypeNames, statusStreamForm and qmlView depend on.
        LogCapture::install();
        VCT::registerTypes();
        CAT::registerTypes();
    }

    // Each field is padded to two digits, but hours are never cut, so 100 hours prints as three
    // digits.
    void durationText_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << 0 << 0 << "00:00:00";
        QTest::newRow("single digits padded") << 1 << 2 << 3 << "01:02:03";
        QTest::newRow("hundred hours keep all digits") << 100 << 5 << 9 << "100:05:09";
        QTest::newRow("two digits unchanged") << 23 << 59 << 59 << "23:59:59";
    }

    void durationText()
    {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        VCT::ConnectionDuration d;
        d.hours = hours;
        d.minutes = minutes;
        d.seconds = seconds;
        QTEST(d.toString(), "text");
    }

    // Only LocationMissing and LocationsListOutdated count as not user-initiated; a code outside
    // the known set, here 42, gets a generic description that includes the number and counts as
    // user-initiated.
    void errorCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("userInitiated");
        QTest::newRow("NoError") << 0 << "No error" << true;
        QTest::newRow("CorvoApiFail") << 1 << "Failed to get data from Corvo API!" << true;
        QTest::newRow("NetworkError") << 2 << "Failed to connect to VPN (network fail)!" << true;
        QTest::newRow("PermissionsError") << 3 << "Failed to connect to VPN (no permissions)!" << true;
        QTest::newRow("UnknownVpnError") << 4 << "Failed to connect to VPN (unknown error)!" << true;
        QTest::newRow("LocationMissing") << 5 << "Requested location is not available!" << false;
        QTest::newRow("LocationsListOutdated") << 6 << "Internal locations list is outdated!" << false;
        QTest::newRow("outside the table") << 42 << "Unknown error (code 42)" << true;
    }

    void errorCodes()
    {
        QFETCH(int, code);
        VCT::Error e;
        // Casting an arbitrary int lets the last row reach a value that has no enumerator.
        e.code = static_cast<VCT::Error::Code>(code);
        QTEST(e.description(), "description");
        QTEST(e.isUserInitiated(), "userInitiated");
    }

    void statusEquality_data()
    {
        // Each row changes exactly one field of fullStatus(), so a field left out of operator==
        // makes its own row fail.
        QTest::addColumn<Mutation>("mutate");
        QTest::newRow("state") << Mutation([](VCT::VpnStatus& s) { s.state = VCT::State::Reconnecting; });
        QTest::newRow("error code") << Mutation([](VCT::VpnStatus& s) { s.error.code = VCT::Error::NoError; });
        QTest::newRow("lockedLocation") << Mutation([](VCT::VpnStatus& s) { s.lockedLocation = "FR"; });
        QTest::newRow("statusReady") << Mutation([](VCT::VpnStatus& s) { s.statusReady = false; });
        QTest::newRow("statusCountryIso2") << Mutation([](VCT::VpnStatus& s) { s.statusCountryIso2 = "FR"; });
        QTest::newRow("statusContinent") << Mutation([](VCT::VpnStatus& s) { s.statusContinent = "Asia"; });
        QTest::newRow("statusIp") << Mutation([](VCT::VpnStatus& s) { s.statusIp = "192.0.2.8"; });
        QTest::newRow("hours") << Mutation([](VCT::VpnStatus& s) { s.connectionDuration.hours = 0; });
        QTest::newRow("minutes") << Mutation([](VCT::VpnStatus& s) { s.connectionDuration.minutes = 0; });
        QTest::newRow("seconds") << Mutation([](VCT::VpnStatus& s) { s.connectionDuration.seconds = 4; });
    }

    void statusEquality()
    {
        QFETCH(Mutation, mutate);
        const VCT::VpnStatus original = fullStatus();
        VCT::VpnStatus changed = original;
        // Checked before mutating, so the inequality that follows can only come from the single
        // changed field.
        QVERIFY(changed == original);
        mutate(changed);
        // Both operators are checked because != need not be defined through ==.
        QVERIFY(changed != original);
        QVERIFY(!(changed == original));
    }

    void statusDefaultIsAllZero()
    {
        // A default-constructed status is Disconnected with no error, not ready, with empty
        // strings and a zero duration.
        const VCT::VpnStatus s;
        QCOMPARE(s.state, VCT::State::Disconnected);
        QCOMPARE(s.error.code, VCT::Error::NoError);
        QVERIFY(!s.statusReady);
        QVERIFY(s.lockedLocation.isEmpty() && s.statusIp.isEmpty());
        QCOMPARE(s.connectionDuration.toString(), QStringLiteral("00:00:00"));
    }

    void statusStreamForm()
    {
        const VCT::VpnStatus s = fullStatus();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << s;
        }
        // Field order and widths are the wire format.
        QByteArray expected;
        {
            QDataStream out(&expected, QIODevice::WriteOnly);
            // Expected order: state and error code as qint32 (Connected and NetworkError are both
            // 2 here), lockedLocation, statusReady, country, continent and IP, then hours, minutes
            // and seconds as qint32.
            out << qint32(2) << qint32(2) << QStringLiteral("DE") << true << QStringLiteral("DE")
                << QStringLiteral("Europe") << QStringLiteral("192.0.2.7") << qint32(1) << qint32(2) << qint32(3);
        }
        // Comparing hex forms makes a mismatch print as readable bytes.
        QCOMPARE(bytes.toHex(), expected.toHex());

        VCT::VpnStatus read;
        QDataStream in(bytes);
        in >> read;
        // Ok shows the reader consumed exactly the written fields without running past the end.
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(read == s);

        // Through QVariant, as Qt Remote Objects carries it.
        QByteArray variantBytes;
        {
            QDataStream out(&variantBytes, QIODevice::WriteOnly);
            // This path depends on the type's registration in initTestCase and not only on the
            // free stream operators.
            out << QVariant::fromValue(s);
        }
        QVariant back;
        QDataStream variantIn(variantBytes);
        variantIn >> back;
        QVERIFY(back.value<VCT::VpnStatus>() == s);
    }

    void statusTruncatedStreamKeepsTarget()
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << fullStatus();
        }
        // Cutting 3 bytes leaves only the last qint32, seconds, incomplete, so every earlier field
        // is still readable.
        bytes.chop(3);
        VCT::VpnStatus target;
        target.lockedLocation = QStringLiteral("kept");
        QDataStream in(bytes);
        in >> target;
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
        // Although the earlier fields were readable, the target keeps its old lockedLocation: a
        // failed read assigns nothing rather than leaving a partly updated status.
        QCOMPARE(target.lockedLocation, QStringLiteral("kept"));
    }

    void lastUsageTimeBytes_data()
    {
        QTest::addColumn<CAT::LastUsageTime>("value");
        QTest::addColumn<QByteArray>("hex");
        // Golden bytes: size, hash, envelope zeros, structure prefix, index, alternative.
        QTest::newRow("integer 0") << CAT::LastUsageTime() << QByteArray("0c00000000000000ee1e58fb000000000000000000000000");
        QTest::newRow("integer -2") << CAT::LastUsageTime(qint32(-2))
                                    << QByteArray("0c00000000000000f01e58fb0000000000000000feffffff");
        QTest::newRow("local time")
            << CAT::LastUsageTime(QDateTime(sampleUtc.date(), sampleUtc.time(), Qt::LocalTime))
            << QByteArray("1900000000000000b1c12b5600000000000000010000000000d38a250000000000952cb302");
        QTest::newRow("UTC") << CAT::LastUsageTime(sampleUtc)
                             << QByteArray("19000000000000003083682f00000000000000010001000000d38a250000000000952cb302");
        QTest::newRow("offset from UTC")
            << CAT::LastUsageTime(QDateTime(sampleUtc.date(), sampleUtc.time(), Qt::OffsetFromUTC, 3600))
            << QByteArray("1d00000000000000b836fb4a00000000000000010002000000100e0000d38a250000000000952cb302");
        QTest::newRow("time zone")
            << CAT::LastUsageTime(QDateTime(sampleUtc.date(), sampleUtc.time(), QTimeZone("Europe/Berlin")))
            << QByteArray("2e0000000000000048c75c31000000000000000100030000000d000000000000004575726f70652f4265726c696e"
                          "d38a250000000000952cb302");
    }

    void lastUsageTimeBytes()
    {
        QFETCH(CAT::LastUsageTime, value);
        QFETCH(QByteArray, hex);
        const QByteArray golden = QByteArray::fromHex(hex);
        // toBytes() must match the golden bytes exactly, since the peer decodes these same bytes.
        QCOMPARE(value.toBytes().toHex(), hex);

        QByteArray wire;
        {
            QDataStream out(&wire, QIODevice::WriteOnly);
            out << value;
        }
        // On the stream the value appears as its toBytes() output wrapped as one QByteArray.
        QCOMPARE(wire.toHex(), streamed(golden).toHex());

        // Starting from a different alternative and value shows that the read replaced both.
        CAT::LastUsageTime read(qint32(77));
        QDataStream in(wire);
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(read == value);
        QCOMPARE(read.index(), value.index());
        // Equality alone could hold for two values naming the same instant differently; these
        // checks show that the time spec, offset, wall-clock date and time, and zone id survive as
        // well.
        if (value.isUsed()) {
            const QDateTime& a = std::get<QDateTime>(read);
            const QDateTime& b = std::get<QDateTime>(value);
            QCOMPARE(a.timeSpec(), b.timeSpec());
            QCOMPARE(a.offsetFromUtc(), b.offsetFromUtc());
            QCOMPARE(a.date(), b.date());
            QCOMPARE(a.time(), b.time());
            if (b.timeSpec() == Qt::TimeZone)
                QCOMPARE(a.timeZone().id(), b.timeZone().id());
        }
    }

    void lastUsageTimeNullDateTime()
    {
        // A null QDateTime stays the date-time alternative after a round trip instead of
        // collapsing to the integer default.
        const CAT::LastUsageTime value {QDateTime()};
        const QByteArray bytes = value.toBytes();
        QCOMPARE(bytes.right(4).toHex(), QByteArray("ffffffff")); // null time
        const auto read = CAT::LastUsageTime::fromBytes(bytes);
        QVERIFY(read.has_value());
        QVERIFY(read->isUsed());
        QVERIFY(std::get<QDateTime>(*read).isNull());
    }

    void lastUsageTimeDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = CAT::LastUsageTime(sampleUtc).toBytes();
        QByteArray flipped = good;
        flipped[20] = static_cast<char>(flipped[20] ^ 0x01); // a byte under the hash
        QByteArray wrongHash = good;
        // Flipping a bit inside bytes 8 to 11 changes the stored hash while the content stays
        // intact.
        wrongHash[8] = static_cast<char>(wrongHash[8] ^ 0x10);
        QByteArray hugeSize = good;
        // Byte 7 is the top byte of the little-endian 64-bit size, so setting it to 1 makes the
        // size at least 2^56.
        hugeSize[7] = '\x01';
        QByteArray sizeBeyondData = good;
        // Byte 0 is the lowest byte of the size, and the changed size no longer matches the
        // content that follows.
        sizeBeyondData[0] = '\x40';
        QTest::newRow("changed content byte") << flipped;
        QTest::newRow("changed hash") << wrongHash;
        QTest::newRow("size above 32 bits") << hugeSize;
        QTest::newRow("size beyond the data") << sizeBeyondData;
        // Dropping the last 6 bytes leaves the header claiming more content than is present.
        QTest::newRow("truncated") << good.left(good.size() - 6);
        // Only the 12-byte header, with no content at all.
        QTest::newRow("header only") << good.left(12);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("not an envelope at all");
        // Intact envelope whose date-time stops short.
        QTest::newRow("short alternative") << envelope(QByteArray::fromHex("000100010000"));
    }

    // Damaged bytes come from the peer inside Qt Remote Objects' decoding: no exception may escape, the
    // value reads as the default, and the stream stays usable for what follows.
    void lastUsageTimeDamaged()
    {
        QFETCH(QByteArray, bytes);
        // fromBytes rejects each damaged row with nullopt rather than throwing or returning a
        // partial value.
        QVERIFY(!CAT::LastUsageTime::fromBytes(bytes).has_value());

        QByteArray wire;
        {
            QDataStream out(&wire, QIODevice::WriteOnly);
            // The damaged bytes travel as one QByteArray followed by a good value, so the second
            // read succeeds only if the first consumes exactly its own length.
            out << bytes << CAT::LastUsageTime(sampleUtc);
        }
        // first starts non-default, so the reset to the default is visible.
        CAT::LastUsageTime first(sampleUtc);
        CAT::LastUsageTime second;
        QDataStream in(wire);
        in >> first >> second;
        // Damage does not put the stream into an error state, so the read of second proceeds from
        // where the damaged value ended.
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(first == CAT::LastUsageTime());
        QVERIFY(second == CAT::LastUsageTime(sampleUtc));
    }

    void lastUsageTimeUnknownAlternativeKeepsValue()
    {
        // An intact envelope whose alternative the reader does not recognise.
        const QByteArray unknown = envelope(QByteArray::fromHex("000700000000"));
        const CAT::LastUsageTime before(sampleUtc);
        CAT::LastUsageTime value = before;
        QByteArray wire = streamed(unknown);
        QDataStream in(wire);
        in >> value;
        QCOMPARE(in.status(), QDataStream::Ok);
        // Unlike damaged bytes, which reset the target to the default, an unknown alternative
        // leaves the target's previous value untouched.
        QVERIFY(value == before);

        CAT::LastUsageTime fresh;
        QDataStream again(wire);
        again >> fresh;
        // A default target stays default, so the read neither adopts nor invents a value.
        QVERIFY(fresh == CAT::LastUsageTime());
    }

    void lastUsageTimeOrder_data()
    {
        QTest::addColumn<CAT::LastUsageTime>("left");
        QTest::addColumn<CAT::LastUsageTime>("right");
        QTest::addColumn<bool>("less");
        const QDateTime early = sampleUtc;
        const QDateTime late = sampleUtc.addSecs(1);
        // Any integer alternative, even the largest qint32, orders before any date-time; integers
        // compare as signed, and date-times by instant, so the same moment at another offset is
        // not less.
        QTest::newRow("never used before a date") << CAT::LastUsageTime() << CAT::LastUsageTime(early) << true;
        QTest::newRow("date not before never used") << CAT::LastUsageTime(early) << CAT::LastUsageTime() << false;
        QTest::newRow("large integer still before a date")
            << CAT::LastUsageTime(qint32(2147483647)) << CAT::LastUsageTime(early) << true;
        QTest::newRow("signed integers") << CAT::LastUsageTime(qint32(-1)) << CAT::LastUsageTime(qint32(0)) << true;
        QTest::newRow("earlier date first") << CAT::LastUsageTime(early) << CAT::LastUsageTime(late) << true;
        QTest::newRow("later date not first") << CAT::LastUsageTime(late) << CAT::LastUsageTime(early) << false;
        QTest::newRow("same instant in another zone")
            << CAT::LastUsageTime(early) << CAT::LastUsageTime(early.toOffsetFromUtc(7200)) << false;
    }

    void lastUsageTimeOrder()
    {
        QFETCH(CAT::LastUsageTime, left);
        QFETCH(CAT::LastUsageTime, right);
        QTEST(left < right, "less");
    }

    void logText_data()
    {
        QTest::addColumn<std::function<void()>>("write");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("severity");
        using W = std::function<void()>;
        // Enumerations log as Name(value, key) at the severity of the call.
        QTest::newRow("state") << W([] { LOG_DEBUG << VCT::State::Connected; }) << "State(2, Connected)" << "Debug";
        // A value with no enumerator logs its number with out-of-range and raises Debug to Warn.
        QTest::newRow("state out of range")
            << W([] { LOG_DEBUG << static_cast<VCT::State>(9); }) << "State(9, out-of-range)" << "Warn";
        // Out-of-range raises the severity only as far as Warn, so an Error call stays Error.
        QTest::newRow("out of range never lowers")
            << W([] { LOG_ERROR << static_cast<VCT::InternalEvent>(-1); }) << "InternalEvent(-1, out-of-range)" << "Error";
        QTest::newRow("connect result")
            << W([] { LOG_DEBUG << VCT::ConnectResultStatus::AuthError; }) << "ConnectResultStatus(1, AuthError)"
            << "Debug";
        QTest::newRow("no error") << W([] { LOG_DEBUG << VCT::Error(); })
                                  << R"(VCT::Error(code: Code(0, NoError), description: "No error"))" << "Debug";
        // An Error whose code is not NoError raises the line to Warn, and so does a status that
        // contains one, as the last row shows; a status with NoError stays at Debug.
        QTest::newRow("error raises") << W([] {
            VCT::Error e;
            e.code = VCT::Error::LocationMissing;
            LOG_DEBUG << e;
        }) << R"(VCT::Error(code: Code(5, LocationMissing), description: "Requested location is not available!"))"
                                      << "Warn";
        QTest::newRow("duration") << W([] {
            VCT::ConnectionDuration d;
            d.seconds = 7;
            // A duration logs at the caller's severity, Info here.
            LOG_INFO << d;
        }) << "VCT::ConnectionDuration(00:00:07)" << "Info";
        QTest::newRow("status") << W([] {
            VCT::VpnStatus s = fullStatus();
            s.error.code = VCT::Error::NoError;
            LOG_DEBUG << s;
        }) << R"(VCT::VpnStatus(state: State(2, Connected), error: VCT::Error(code: Code(0, NoError), description: "No error"), lockedLocation: "DE", statusReady: true, statusCountryIso2: "DE", statusContinent: "Europe", statusIp: "192.0.2.7", connectionDuration: VCT::ConnectionDuration(01:02:03)))"
                                << "Debug";
        QTest::newRow("status with error") << W([] { LOG_DEBUG << fullStatus(); })
                                           << R"(VCT::VpnStatus(state: State(2, Connected), error: VCT::Error(code: Code(2, NetworkError), description: "Failed to connect to VPN (network fail)!"), lockedLocation: "DE", statusReady: true, statusCountryIso2: "DE", statusContinent: "Europe", statusIp: "192.0.2.7", connectionDuration: VCT::ConnectionDuration(01:02:03)))"
                                           << "Warn";
    }

    void logText()
    {
        QFETCH(std::function<void()>, write);
        QFETCH(QString, text);
        QFETCH(QString, severity);
        // Clearing first ensures lastLine sees this row's output and not an earlier one's.
        LogCapture::clear();
        write();
        const auto [message, tag] = lastLine();
        QCOMPARE(QString::fromStdString(message), text);
        QCOMPARE(QString::fromStdString(tag).trimmed(), severity);
    }

    void metatypeNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("State") << QByteArray("VCT::State") << qMetaTypeId<VCT::State>();
        QTest::newRow("InternalEvent") << QByteArray("VCT::InternalEvent") << qMetaTypeId<VCT::InternalEvent>();
        QTest::newRow("ConnectionDuration") << QByteArray("VCT::ConnectionDuration")
                                            << qMetaTypeId<VCT::ConnectionDuration>();
        QTest::newRow("Error") << QByteArray("VCT::Error") << qMetaTypeId<VCT::Error>();
        QTest::newRow("VpnStatus") << QByteArray("VCT::VpnStatus") << qMetaTypeId<VCT::VpnStatus>();
        QTest::newRow("LastUsageTime") << QByteArray("CAT::LastUsageTime") << qMetaTypeId<CAT::LastUsageTime>();
        QTest::newRow("IpLocationInfo") << QByteArray("CAT::IpLocationInfo") << qMetaTypeId<CAT::IpLocationInfo>();
    }

    void metatypeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, id);
        // QMetaType::type returns 0 for an unknown name, so equality with the id shows
        // registration under exactly this namespace-qualified spelling.
        QCOMPARE(QMetaType::type(name.constData()), id);
    }

    // What the interface reads: the namespace's enumerations and the gadgets' properties.
    void qmlView()
    {
        QQmlEngine engine;
        VCT::VpnStatus status = fullStatus();
        status.error.code = VCT::Error::LocationsListOutdated;
        status.connectionDuration.hours = 100;
        // The status reaches QML as a gadget inside a QVariant, so QML reads its properties
        // through the type's registration.
        engine.rootContext()->setContextProperty(QStringLiteral("status"), QVariant::fromValue(status));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            import corvo 1.0
            QtObject {
                property bool connected: status.state === VCT.State.Connected
                property int reconnecting: VCT.State.Reconnecting
                property bool userInitiated: status.error.isUserInitiated
                property int code: status.error.code
                property string description: status.error.description
                property string duration: status.connectionDuration.toString()
                property string locked: status.lockedLocation
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("connected").toBool(), true);
        // Enumerations reach QML as their integer values; Reconnecting is 4.
        QCOMPARE(object->property("reconnecting").toInt(), 4);
        // LocationsListOutdated is one of the two codes not counted as user-initiated.
        QCOMPARE(object->property("userInitiated").toBool(), false);
        QCOMPARE(object->property("code").toInt(), 6);
        QCOMPARE(object->property("description").toString(), QStringLiteral("Internal locations list is outdated!"));
        // Hours above 99 stay unpadded and uncut in QML too.
        QCOMPARE(object->property("duration").toString(), QStringLiteral("100:02:03"));
        QCOMPARE(object->property("locked").toString(), QStringLiteral("DE"));

        QQmlComponent creating(&engine);
        // VCT is registered with QML as uncreatable, so instantiating it fails with the registered
        // reason.
        creating.setData("import corvo 1.0\nVCT {}", QUrl());
        QVERIFY(creating.isError());
        QVERIFY2(creating.errorString().contains(QStringLiteral("This is a namespace only")),
                 qPrintable(creating.errorString()));
    }
};

// Runs without a GUI application; the QML engine here needs only the core application.
QTEST_GUILESS_MAIN(TypesTest)
#include "tst_Types.moc"
