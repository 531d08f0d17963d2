/*
 * Checks Cryptor against fixed known answers, round trips and the rules around them. encrypt xors
 * the data with a key stream seeded from a 32-bit salt and appends that salt as four little-endian
 * bytes. decrypt reads the salt back from the tail. The tests also cover a fresh salt on each call
 * without an explicit one, empty output for input too short to hold a salt, and registration of
 * the live object as Cryptor::instance().
 */
#include <Settings/Cryptor.h>

#include <ALog/Testing/LogCapture.h>

#include <QtTest>

class TestCryptor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ALog::Testing::LogCapture::install(); }

    void knownAnswer_data();
    void knownAnswer();
    void roundTrip_data();
    void roundTrip();
    void saltIsFreshPerCall();
    void dataShorterThanSalt();
    void registersItself();
};

// Salt 0x5B00 gives the seed 0x5B00 ^ 0x4E71 = 5489, the engine's default seed, whose first outputs are
// published with the generator: 0xD091BB5C, 0x22AE9EF6, 0xE7E1FAEE, 0xD5C31F79, 0x2082352C. The key stream
// is their top bytes.
void TestCryptor::knownAnswer_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<quint32>("salt");
    QTest::addColumn<QByteArray>("scrambled");

    // With five zero bytes the xor leaves the key stream itself, d0 22 e7 d5 20, followed by the
    // salt 0x5B00 as 00 5b 00 00.
    QTest::newRow("zeros show the key stream") << QByteArray(5, '\0') << 0x5B00u << QByteArray::fromHex("d022e7d520" "005b0000");
    // Traced with the same key stream: 'a' 0x61 ^ 0xd0 = 0xb1, 'b' 0x62 ^ 0x22 = 0x40, 'c' 0x63 ^
    // 0xe7 = 0x84.
    QTest::newRow("text") << QByteArray("abc") << 0x5B00u
                          << QByteArray::fromHex("b14084" "005b0000");
    // Empty data leaves only the appended salt, low byte first.
    QTest::newRow("empty data, salt only") << QByteArray() << 0x12345678u << QByteArray::fromHex("78563412");
}

void TestCryptor::knownAnswer()
{
    QFETCH(QByteArray, plain);
    QFETCH(quint32, salt);
    QFETCH(QByteArray, scrambled);

    Cryptor cryptor;
    QCOMPARE(cryptor.encrypt(plain, salt).toHex(), scrambled.toHex());
    QCOMPARE(cryptor.decrypt(scrambled), plain);
}

void TestCryptor::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\x7f");
    QByteArray all;
    for (int i = 0; i < 4096; ++i)
        all.append(static_cast<char>(i));
    QTest::newRow("every byte value, 4 KiB") << all;
}

void TestCryptor::roundTrip()
{
    QFETCH(QByteArray, plain);
    Cryptor cryptor;
    const QByteArray scrambled = cryptor.encrypt(plain);
    // The four extra bytes are the appended salt.
    QCOMPARE(scrambled.size(), plain.size() + 4);
    QCOMPARE(cryptor.decrypt(scrambled), plain);
}

void TestCryptor::saltIsFreshPerCall()
{
    Cryptor cryptor;
    const QByteArray plain(64, 'x');
    const QByteArray first = cryptor.encrypt(plain);
    const QByteArray second = cryptor.encrypt(plain);
    QVERIFY(first != second);
    // Without a fresh salt, eight plain bytes in a row would show a reused or empty key stream.
    QVERIFY(!first.contains(plain.left(8)));
}

void TestCryptor::dataShorterThanSalt()
{
    Cryptor cryptor;
    // Input that cannot hold the 4-byte salt decrypts to an empty array instead of failing.
    for (const QByteArray& tooShort : {QByteArray(), QByteArray("\x01\x02\x03")})
        QCOMPARE(cryptor.decrypt(tooShort), QByteArray());
}

void TestCryptor::registersItself()
{
    // Null here relies on every Cryptor from earlier test functions being gone by now.
    QCOMPARE(Cryptor::instance(), nullptr);
    {
        Cryptor cryptor;
        QCOMPARE(Cryptor::instance(), &cryptor);
    }
    // Destruction clears the registration again.
    QCOMPARE(Cryptor::instance(), nullptr);
}

QTEST_GUILESS_MAIN(TestCryptor)
#include "tst_Cryptor.moc"
