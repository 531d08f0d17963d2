// The parts of the guard that other copies of the program depend on byte for byte: the instance block,
// the rendezvous name and the announcement frames.

#include <SingleApplication/AnnouncementFrames.h>
#include <SingleApplication/BlockName.h>
#include <SingleApplication/InstanceBlock.h>

#include <QtTest>

#include <cstring>

using namespace SingleApp;

namespace {

// Each test starts from an all-zero byte image, padding included, so offsets and checksums below
// don't depend on what plain construction leaves in the struct.
InstanceBlock zeroBlock()
{
    InstanceBlock block;
    std::memset(&block, 0, sizeof block);
    return block;
}

// Views the block byte by byte, as another process sees it in the shared segment.
const unsigned char* bytesOf(const InstanceBlock& block)
{
    return reinterpret_cast<const unsigned char*>(&block);
}

// Inputs as the program's own start-up gives them: version and path are filled in but kept out of
// the name.
BlockNameInputs programInputs()
{
    BlockNameInputs inputs;
    inputs.applicationName = QStringLiteral("CorvoVPN");
    inputs.organizationName = QStringLiteral("Corvo Software");
    inputs.applicationVersion = QStringLiteral("4.0.0.0");
    inputs.executablePath = QStringLiteral("C:/Program Files (x86)/CorvoVPN/corvovpn-gui.exe");
    inputs.userName = QStringLiteral("alice");
    inputs.includeVersion = false;
    inputs.includePath = false;
    return inputs;
}

} // namespace

class InstanceBlockTest : public QObject
{
    Q_OBJECT

private slots:
    void freshBlockIsInconsistentUntilReset()
    {
        InstanceBlock block = zeroBlock();
        // The computed checksum of an all-zero block isn't zero while the stored one is, so a
        // freshly created zero-filled segment never passes as consistent until reset() writes a
        // matching checksum.
        QCOMPARE(block.computeChecksum(), quint16(0x242E));
        QVERIFY(!block.isConsistent());

        block.reset();
        QVERIFY(block.isConsistent());
        QCOMPARE(block.primaryRunning, quint8(0));
        QCOMPARE(block.secondaryCount, 0u);
        QCOMPARE(block.primaryProcessId, qint64(-1));
        QCOMPARE(block.primaryUserName[0], '\0');
    }

    void fieldsSitAtTheirOffsets()
    {
        InstanceBlock block = zeroBlock();
        block.reset();
        block.setPrimary(0x0102030405060708LL, "bob");
        block.addSecondary();
        block.addSecondary();

        const unsigned char* bytes = bytesOf(block);
        // Layout as read here, little-endian: byte 0 primaryRunning, bytes 4 to 7 secondaryCount,
        // 8 to 15 the process id (0x0102030405060708 shows as 08 07 down to 01), 16 to 143 the
        // user name.
        QCOMPARE(bytes[0], 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 4), 4), QByteArray("\x02\x00\x00\x00", 4));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 8), 8), QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 16)), QByteArray("bob"));
        // The checksum at 144 and 145 covers exactly the 144 bytes before it.
        const quint16 stored = static_cast<quint16>(bytes[144] | (bytes[145] << 8));
        QCOMPARE(stored, qChecksum(reinterpret_cast<const char*>(bytes), 144));
    }

    // Each mutator rewrites the checksum itself; addSecondary returns the new count, 1 then 2
    // here.
    void everyChangeLeavesTheBlockConsistent()
    {
        InstanceBlock block = zeroBlock();
        block.reset();
        block.setPrimary(42, "carol");
        QVERIFY(block.isConsistent());
        QCOMPARE(block.addSecondary(), 1u);
        QCOMPARE(block.addSecondary(), 2u);
        QVERIFY(block.isConsistent());

        block.clearPrimary();
        QVERIFY(block.isConsistent());
        QCOMPARE(block.primaryRunning, quint8(0));
        QCOMPARE(block.primaryProcessId, qint64(-1));
        QCOMPARE(block.primaryUserName[0], '\0');
        QCOMPARE(block.secondaryCount, 2u); // never taken back

        block.primaryUserName[5] = 'x'; // any change of a covered byte shows
        QVERIFY(!block.isConsistent());
    }

    void userNameIsCutToFit_data()
    {
        QTest::addColumn<QByteArray>("userName");
        QTest::addColumn<QByteArray>("stored");

        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("short") << QByteArray("dave") << QByteArray("dave");
        QTest::newRow("non-ASCII") << QString::fromUtf8("J\u00f6rg").toUtf8() << QString::fromUtf8("J\u00f6rg").toUtf8();
        QTest::newRow("127 bytes") << QByteArray(127, 'a') << QByteArray(127, 'a');
        // The field holds 128 bytes with one kept for the terminator, so a name of 128 bytes or
        // more loses everything past byte 127.
        QTest::newRow("128 bytes") << QByteArray(128, 'b') << QByteArray(127, 'b');
        QTest::newRow("300 bytes") << QByteArray(300, 'c') << QByteArray(127, 'c');
    }

    void userNameIsCutToFit()
    {
        QFETCH(QByteArray, userName);
        QFETCH(QByteArray, stored);

        // Bytes after the name must not shift into the following fields.
        InstanceBlock block = zeroBlock();
        block.reset();
        // Filling the field with 'z' first makes a missing terminator or leftover bytes show in
        // the checks below.
        std::memset(block.primaryUserName, 'z', sizeof block.primaryUserName);
        block.setPrimary(7, userName);

        // The length is bounded by 128, so an unterminated field isn't read past its end.
        QCOMPARE(QByteArray(block.primaryUserName, static_cast<int>(qstrnlen(block.primaryUserName, 128))), stored);
        QCOMPARE(block.primaryUserName[stored.size()], '\0');
        QCOMPARE(block.checksum, block.computeChecksum());
        QCOMPARE(block.primaryProcessId, qint64(7));
    }

    void programNameIsStable()
    {
        // Every installed version must arrive at this very name, or two of them would run side by side.
        QCOMPARE(deriveBlockName(programInputs()), QStringLiteral("hOzZd8JxBIIKAgyKi0DkM_HMjc4icDwC6G_3YQX8wIQ="));

        // With every input counted, the expected name pins which inputs enter and in what order;
        // the upper-case path checks the case folding too.
        BlockNameInputs everything = programInputs();
        everything.applicationVersion = QStringLiteral("4.0.0.0");
        everything.executablePath = QStringLiteral("/opt/Corvo/CORVOVPN-GUI");
        everything.includeVersion = true;
        everything.includePath = true;
        everything.includeUser = true;
        // Path in lower case, then the user.
        QCOMPARE(deriveBlockName(everything), QStringLiteral("4Z5sLDJrCt6rsL+YHL7rtuntZQ5zvL237NdeqZ63GOI="));
    }

    void nameFollowsTheFlags_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("includePath");
        QTest::addColumn<bool>("includeVersion");
        QTest::addColumn<bool>("sameAsProgram");

        const QString otherPath = QStringLiteral("/home/u/old copy/corvovpn-gui");
        // With both flags off, neither a different path nor a different version moves the name.
        QTest::newRow("other path, ignored") << otherPath << QStringLiteral("4.0.0.0") << false << false << true;
        QTest::newRow("other version, ignored") << QString() << QStringLiteral("3.9") << false << false << true;
        QTest::newRow("both differ, ignored") << otherPath << QStringLiteral("5.0") << false << false << true;
        QTest::newRow("path counted") << otherPath << QStringLiteral("4.0.0.0") << true << false << false;
        // Counting the version changes the name even when it equals the program's, since the
        // version then enters the input at all.
        QTest::newRow("version counted") << QString() << QStringLiteral("4.0.0.0") << false << true << false;
    }

    void nameFollowsTheFlags()
    {
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(bool, includePath);
        QFETCH(bool, includeVersion);
        QFETCH(bool, sameAsProgram);

        BlockNameInputs inputs = programInputs();
        inputs.executablePath = path;
        inputs.applicationVersion = version;
        inputs.includePath = includePath;
        inputs.includeVersion = includeVersion;
        const QString name = deriveBlockName(inputs);

        QCOMPARE(name == deriveBlockName(programInputs()), sameAsProgram);
        // 44 characters with a trailing '=' is what base64 makes of 32 bytes, whatever the inputs.
        QCOMPARE(name.size(), 44);
        // No '/' may appear, though standard base64 could produce one.
        QVERIFY(!name.contains(QLatin1Char('/')));
        QVERIFY(name.endsWith(QLatin1Char('=')));
    }

    // With the path counted, two spellings of one path that differ only in letter case must give
    // one name.
    void pathCaseDoesNotMatter()
    {
        BlockNameInputs lower = programInputs();
        lower.includePath = true;
        lower.executablePath = QStringLiteral("c:/program files/corvovpn/corvovpn-gui.exe");
        BlockNameInputs upper = lower;
        upper.executablePath = QStringLiteral("C:/Program Files/CorvoVPN/CorvoVPN-GUI.EXE");
        QCOMPARE(deriveBlockName(lower), deriveBlockName(upper));
    }

    void initFrameBytes()
    {
        const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop+=");
        const QByteArray frame = Frames::init(name, StartKind::NewStart, 0x01020304);

        // Frame layout, big-endian unlike the block: a 4-byte name length (0x2C is 44), the name
        // in Latin-1, one kind byte (1 for NewStart), the 4-byte instance index, then a 2-byte
        // checksum over everything before it, 55 bytes in all.
        QByteArray expected("\x00\x00\x00\x2C", 4);
        expected += name.toLatin1();
        expected += '\x01';
        expected += QByteArray("\x01\x02\x03\x04", 4);
        const quint16 checksum = qChecksum(expected.constData(), static_cast<uint>(expected.size()));
        expected += static_cast<char>(checksum >> 8);
        expected += static_cast<char>(checksum & 0xFF);
        QCOMPARE(frame, expected);
        QCOMPARE(frame.size(), 55);

        // The header before each frame is the frame's length as 8 bytes big-endian: 55 ends in
        // 0x37.
        QCOMPARE(Frames::header(55), QByteArray("\x00\x00\x00\x00\x00\x00\x00\x37", 8));
        QCOMPARE(Frames::decodeHeader(Frames::header(0x0102030405060708ULL)), 0x0102030405060708ULL);
    }

    void initFrameDecoding()
    {
        const QString name = QStringLiteral("hOzZd8JxBIIKAgyKi0DkM_HMjc4icDwC6G_3YQX8wIQ=");
        const QByteArray frame = Frames::init(name, StartKind::SecondaryStart, 9);

        const auto decoded = Frames::decodeInit(frame, name);
        QVERIFY(decoded);
        QCOMPARE(decoded->kind, StartKind::SecondaryStart);
        QCOMPARE(decoded->instanceIndex, 9u);

        // Decoding compares the name with the expected one: changing its last character rejects
        // the frame.
        QVERIFY(!Frames::decodeInit(frame, name.left(43) + QLatin1Char('x')));
        QVERIFY(!Frames::decodeInit(frame.left(frame.size() - 1), name));
        QVERIFY(!Frames::decodeInit(QByteArray(), name));
        QByteArray corrupted = frame;
        // Byte 50 lies in the instance index (bytes 49 to 52, after 4 length bytes, 44 name bytes
        // and the kind at 48); flipping one bit there must fail the checksum.
        corrupted[50] = static_cast<char>(corrupted[50] ^ 0x40);
        QVERIFY(!Frames::decodeInit(corrupted, name));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(InstanceBlockTest)
#include "tst_InstanceBlock.moc"
