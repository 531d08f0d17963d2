/*
 * Exercises Settings end to end through its file and its log. The test reads the file with a
 * parser written separately from the class (descramble, decodeSettingsFile), and it reads the log
 * through LogCapture lines tagged "[Settings ". Each test starts from an empty per-process config
 * folder, removed in init(). The store uses Side::Tests, so its file is "<folder>/tests".
 * Disk-full cases mount a tiny tmpfs over that folder inside a private mount namespace. They are
 * skipped when mounting is not permitted.
 */
#include <Settings/Cryptor.h>
#include <Settings/Settings.h>

#include <ALog/Testing/LogCapture.h>
#include <SuitableStruct/Hash.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using ALog::Testing::LogCapture;
using Field = Settings::Field;

namespace {

constexpr Field AllFields[] = {Field::Testing, Field::CorvoApi_L2, Field::Analytics, Field::LocationsProvider};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields an empty array, which decodeSettingsFile then rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folder first, because init() removes it before each test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The scrambling written out again here, from its description, so the file format is checked against
// something other than the code that writes it.
QByteArray xorKeyStream(QByteArray bytes, quint32 salt, quint32 seedMix)
{
    // The key byte for each data byte is the top 8 bits of the next engine output.
    std::mt19937 engine(salt ^ seedMix);
    for (char& c : bytes)
        c = static_cast<char>(static_cast<quint8>(c) ^ static_cast<quint8>(engine() >> 24));
    return bytes;
}

// Reads `size` bytes at `at` as a little-endian integer, e.g. bytes 20 00 00 00 00 00 00 00 give
// 0x20. There is no bounds check, so callers must verify the length first.
quint64 le(const QByteArray& bytes, int at, int size)
{
    quint64 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<quint8>(bytes[at + i]);
    return v;
}

QByteArray descramble(const QByteArray& file)
{
    // The salt is the last four bytes. The rest is xored with a key stream seeded by salt ^
    // 0x4E71. Callers must pass at least 4 bytes.
    const auto salt = static_cast<quint32>(le(file, file.size() - 4, 4));
    return xorKeyStream(file.left(file.size() - 4), salt, 0x4E71);
}

// Parses a settings file by its documented layout: scrambled envelope (u64 S, u32 hash, five 0x00, record
// version 0x00), map prefix 0x00, u64 count, per entry 0x00 / u32 field / 0x00 / u64 length / bytes; the
// content is then padded with 0x00 to whole 4-byte words.
void decodeSettingsFile(const QByteArray& file, std::map<qint32, QByteArray>& values)
{
    // This guard comes before descramble, which would otherwise read the salt out of range.
    QVERIFY(file.size() >= 4);
    const QByteArray plain = descramble(file);
    // 12 bytes are the u64 content size plus the u32 hash that precede the content.
    QVERIFY(plain.size() >= 12);
    const quint64 contentSize = le(plain, 0, 8);
    // The size field counts the content only, not the 12 header bytes.
    QCOMPARE(quint64(plain.size()), 12 + contentSize);
    QCOMPARE(contentSize % 4, 0u);
    const QByteArray content = plain.mid(12);
    QCOMPARE(quint32(le(plain, 8, 4)),
             SuitableStruct::hash(reinterpret_cast<const std::uint8_t*>(content.constData()), std::size_t(content.size())));

    // The five zero bytes, the record version and the map prefix, all zero.
    QCOMPARE(content.left(7).toHex(), QByteArray("00000000000000"));
    int at = 7;
    // The entry count follows at offset 7. Entries start at offset 15.
    const quint64 count = le(content, at, 8);
    at += 8;
    for (quint64 i = 0; i < count; ++i) {
        QCOMPARE(content.at(at), '\0');
        // Each entry has a 14-byte head: 0x00, the u32 field at +1, 0x00 at +5 and the u64 length
        // at +6.
        const auto field = static_cast<qint32>(le(content, at + 1, 4));
        QCOMPARE(content.at(at + 5), '\0');
        const auto length = static_cast<int>(le(content, at + 6, 8));
        at += 14;
        QVERIFY(at + length <= content.size());
        // A field stored twice makes the file invalid here.
        QVERIFY(!values.contains(field));
        values[field] = content.mid(at, length);
        at += length;
    }
    // At most three padding bytes may remain after the last entry, and all must be zero.
    QVERIFY(content.size() - at < 4);
    QCOMPARE(content.mid(at), QByteArray(content.size() - at, '\0'));
}

std::vector<std::string> settingsLinesWith(const std::vector<std::string>& lines, const char* text)
{
    std::vector<std::string> found;
    for (const auto& line : lines) {
        // Only Settings records are counted, so log lines of other components cannot match.
        if (line.find("[Settings ") != std::string::npos && line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

int saveCount(const std::vector<std::string>& lines)
{
    // Each write of the file logs one "[::save:" record, so this counts writes.
    return int(settingsLinesWith(lines, "[::save:").size());
}

// The caught error records of a failed load or save, without the record a throwing statement wrote.
std::vector<std::string> caughtErrors(const std::vector<std::string>& lines, const char* sentence)
{
    std::vector<std::string> errors;
    for (const auto& line : settingsLinesWith(lines, "[Error")) {
        // The message follows the record prefix, which ends in "]  " with two spaces.
        if (line.find(sentence) != std::string::npos || line.find("Exception: ") != std::string::npos)
            errors.push_back(line.substr(line.find("]  ") + 3));
    }
    return errors;
}

constexpr const char* LoadFailed = "Failed to load settings! Wrong access rights or corrupted.";
constexpr const char* SaveFailed = "Failed to save settings! Likely wrong access rights.";

} // namespace

namespace {

// A small tmpfs mounted over the settings folder, in a mount namespace of this test process alone, and
// filled up: writes then fail with ENOSPC exactly as on a full disk (a file-size limit takes another
// path through the write). Needs the right to mount, which CI has as root.
class FullFileSystem
{
public:
    // Once per process; afterwards mounts stay invisible to every other process.
    static bool enterPrivateMountNamespace()
    {
        // Making every mount private and recursive keeps the later tmpfs mount from propagating
        // back to the host namespace.
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    explicit FullFileSystem(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        // Mounting fails without the right to mount. mounted() then reports false, and the
        // destructor leaves the folder alone.
        m_mounted = ::mount("corvo-full", m_folder.constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

    // Takes all space but `freeBytes` (whole pages).
    bool fill(qint64 freeBytes)
    {
        QFile filler(fillerPath());
        // Unbuffered, so each write reaches the file system at once and the loop stops at the
        // first short write, i.e. when the tmpfs is full.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        // Shrinking the filler by `freeBytes` hands that many bytes back. A negative size is
        // clamped to 0.
        return filler.resize(std::max<qint64>(0, filler.size() - freeBytes));
    }
    // Removing the filler gives all the space back, so a later save can succeed.
    bool release() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return QFile::decodeName(m_folder) + QStringLiteral("/filler"); }

    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstStart();
    void valuesSurviveRestart();
    void fileLayout();
    void damagedFileLoadsEmpty_data();
    void damagedFileLoadsEmpty();
    void everyChangedByteIsRejected();
    void burstOfChangesGivesOneWrite();
    void destructionWritesWithoutChanges();
    void saveFailure_data();
    void saveFailure();

private:
    QString m_folder;
    QString m_path;
    Cryptor m_cryptor;
    bool m_privateMounts = false;
};

void TestSettings::initTestCase()
{
    // Test mode points AppConfigLocation at a test folder, not at the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    // One folder per process: parallel runs from other build folders must not share files.
    QCoreApplication::setOrganizationName(QStringLiteral("CorvoTests"));
    // The process id in the name gives each run its own folder.
    QCoreApplication::setApplicationName(QStringLiteral("Settings-%1").arg(QCoreApplication::applicationPid()));
    m_folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // This is the file name of Side::Tests, as firstStart checks against filePath().
    m_path = m_folder + QStringLiteral("/tests");
    // Entered once per process. A failure only disables the disk-full cases of saveFailure.
    m_privateMounts = FullFileSystem::enterPrivateMountNamespace();
    LogCapture::install();
}

void TestSettings::init()
{
    QFile::remove(m_folder); // a test may leave a plain file in the folder's place
    QDir(m_folder).removeRecursively();
    LogCapture::clear();
}

void TestSettings::cleanupTestCase()
{
    // Removes whatever the last test left behind.
    init();
}

void TestSettings::firstStart()
{
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        QCOMPARE(Settings::instance(), &settings);
        QCOMPARE(settings.filePath(), m_path);
        for (const Field field : AllFields)
            QVERIFY2(!settings.get(field).has_value(), qPrintable(Settings::fieldName(field)));

        // A stored empty array is a value, unlike a field never set.
        settings.set(Field::Testing, QByteArray());
        QCOMPARE(settings.get(Field::Testing), std::optional<QByteArray>(QByteArray()));

        const auto lines = LogCapture::take();
        // Construction logs the path exactly once.
        QCOMPARE(settingsLinesWith(lines, QStringLiteral("Settings path: \"%1\"").arg(m_path).toUtf8().constData()).size(),
                 std::size_t(1));
        QCOMPARE(settingsLinesWith(lines, "Settings file is missing (first start?)").size(), std::size_t(1));
        // Each get() is logged with the field name, and Analytics was read once in the loop above.
        QCOMPARE(settingsLinesWith(lines, "get(\"Analytics\")").size(), std::size_t(1));
        QCOMPARE(settingsLinesWith(lines, "set(\"Testing\", 0 bytes)").size(), std::size_t(1));
        QVERIFY(settingsLinesWith(lines, "[Error").empty());
        // set() only scheduled a save a second ahead, so nothing is on disk before destruction.
        QVERIFY(!QFile::exists(m_path));
    }
    // Destruction writes, whatever changed.
    QCOMPARE(Settings::instance(), nullptr);
    std::map<qint32, QByteArray> stored;
    decodeSettingsFile(readFile(m_path), stored);
    // Field 0 is Testing, stored with its empty value.
    QCOMPARE(stored, (std::map<qint32, QByteArray>{{0, QByteArray()}}));
}

void TestSettings::valuesSurviveRestart()
{
    // Since 7 is odd, i * 7 runs through all 256 byte values, over 100000 bytes in all.
    QByteArray big(100000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        settings.set(Field::Analytics, big);
        settings.set(Field::CorvoApi_L2, "first");
        // A second set replaces the first, so only "second" is stored.
        settings.set(Field::CorvoApi_L2, "second");
    }
    Settings settings(&m_cryptor, Settings::Side::Tests);
    QCOMPARE(settings.get(Field::Analytics), std::optional<QByteArray>(big));
    QCOMPARE(settings.get(Field::CorvoApi_L2), std::optional<QByteArray>("second"));
    // A field never set stays absent after a restart.
    QVERIFY(!settings.get(Field::Testing));
    QVERIFY(settingsLinesWith(LogCapture::take(), "[Error").empty());
}

void TestSettings::fileLayout()
{
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        settings.set(Field::Analytics, "abc");
    }
    // One entry: content of exactly 32 bytes, so no padding.
    QCOMPARE(descramble(readFile(m_path)).toHex(),
             QByteArray("2000000000000000" "fbc23fc1"
                        "0000000000" "00" "00" "0100000000000000"
                        "00" "02000000" "00" "0300000000000000" "616263"));

    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        settings.set(Field::Analytics, "abcd");
    }
    // Four value bytes make 33 bytes of content, padded with three zero bytes to 36 = 0x24.
    QCOMPARE(descramble(readFile(m_path)).toHex(),
             QByteArray("2400000000000000" "5cb67b8c"
                        "0000000000" "00" "00" "0100000000000000"
                        "00" "02000000" "00" "0400000000000000" "61626364" "000000"));

    // The fields are set in map order and cover all four fields, including an empty value and a
    // zero byte.
    const std::map<qint32, QByteArray> expected{
        {0, QByteArray(81, 't')}, {2, QByteArray("\x00\xff", 2)}, {3, QByteArray()}, {1, "x"}};
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        for (const auto& [field, value] : expected)
            settings.set(static_cast<Field>(field), value);
    }
    std::map<qint32, QByteArray> stored;
    decodeSettingsFile(readFile(m_path), stored);
    QCOMPARE(stored, expected);
}

enum class Damage { Bytes, Folder, NoPermission };
Q_DECLARE_METATYPE(Damage)

void TestSettings::damagedFileLoadsEmpty_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("exception");

    // A well-formed envelope holding {Analytics: "abc"}, scrambled with another seed-mixing constant.
    const QByteArray envelope = QByteArray::fromHex("2000000000000000" "fbc23fc1" "0000000000" "00" "00"
                                                    "0100000000000000" "00" "02000000" "00" "0300000000000000"
                                                    "616263");
    // The salt 0x01020304 is appended as 04 03 02 01. Descrambling with the store's own constant
    // 0x4E71 then yields other bytes, so the checks fail. The message is not pinned down.
    const QByteArray otherMix = xorKeyStream(envelope, 0x01020304, 0x1234) + QByteArray::fromHex("04030201");

    // These three files carry no content past a salt, so the expected message is "Out of range".
    QTest::newRow("empty file") << Damage::Bytes << QByteArray() << "Out of range";
    QTest::newRow("shorter than the salt") << Damage::Bytes << QByteArray("\x01\x02\x03") << "Out of range";
    QTest::newRow("salt only") << Damage::Bytes << QByteArray("\x01\x02\x03\x04") << "Out of range";
    QTest::newRow("other seed-mixing constant") << Damage::Bytes << otherMix << QString();
    // Here the last four envelope bytes are taken as the salt, and the rest descrambles to noise.
    QTest::newRow("unscrambled envelope") << Damage::Bytes << envelope << QString();
    QTest::newRow("folder in place of the file") << Damage::Folder << QByteArray() << "Failed to open settings file!";
    QTest::newRow("no read permission") << Damage::NoPermission << QByteArray() << "Failed to open settings file!";
}

void TestSettings::damagedFileLoadsEmpty()
{
    QFETCH(Damage, damage);
    QFETCH(QByteArray, file);
    QFETCH(QString, exception);

    switch (damage) {
    case Damage::Bytes:
        writeFile(m_path, file);
        break;
    case Damage::Folder:
        QVERIFY(QDir().mkpath(m_path));
        break;
    case Damage::NoPermission:
        // Root reads the file despite its permissions, so this case cannot fail the load.
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        writeFile(m_path, QByteArray(40, 'x'));
        // An empty permission set removes read rights from everyone, owner included.
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::Permissions()));
        break;
    }

    Settings settings(&m_cryptor, Settings::Side::Tests);
    for (const Field field : AllFields)
        QVERIFY(!settings.get(field).has_value());

    const auto errors = caughtErrors(LogCapture::take(), LoadFailed);
    // Exactly two records: the summary sentence, then the caught exception.
    QCOMPARE(errors.size(), std::size_t(2));
    QCOMPARE(errors[0], std::string(LoadFailed));
    QVERIFY2(errors[1].starts_with("Exception: "), errors[1].c_str());
    // An empty expected text accepts any exception message.
    if (!exception.isEmpty())
        QCOMPARE(errors[1], "Exception: " + exception.toStdString());

    // The program goes on with a working store.
    settings.set(Field::Analytics, "after");
    QCOMPARE(settings.get(Field::Analytics), std::optional<QByteArray>("after"));
}

// After descrambling, a change anywhere (size, hash, content, padding, salt) fails an envelope check.
void TestSettings::everyChangedByteIsRejected()
{
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        settings.set(Field::Analytics, "abcde");
        settings.set(Field::Testing, "vwxyz");
    }
    const QByteArray original = readFile(m_path);
    // The file holds two 5-byte entries plus the envelope and the salt, well over 40 bytes.
    QVERIFY(original.size() > 40);

    for (int i = 0; i < original.size(); ++i) {
        // Flipping the lowest and the highest bit covers both ends of each byte, including the
        // four salt bytes.
        for (const quint8 flip : {0x01, 0x80}) {
            QByteArray changed = original;
            changed[i] = static_cast<char>(changed[i] ^ flip);
            // The file is written again on each pass, because the previous pass's store saves its
            // empty contents over it on destruction.
            writeFile(m_path, changed);
            // Clearing here drops that save's records, so only this load's errors are counted.
            LogCapture::clear();
            Settings settings(&m_cryptor, Settings::Side::Tests);
            const QString where = QStringLiteral("byte %1 flipped with %2").arg(i).arg(flip);
            QVERIFY2(!settings.get(Field::Analytics) && !settings.get(Field::Testing), qPrintable(where));
            QVERIFY2(caughtErrors(LogCapture::take(), LoadFailed).size() == 2, qPrintable(where));
        }
    }
}

void TestSettings::burstOfChangesGivesOneWrite()
{
    // Construction logs with no save pending, so the log is cleared before the timed part.
    Settings settings(&m_cryptor, Settings::Side::Tests);
    LogCapture::clear();

    QElapsedTimer clock;
    clock.start();
    // Each set() restarts the one-second timer. With 300 ms gaps, the write is due about one
    // second after the third change.
    settings.set(Field::Analytics, "1");
    QTest::qWait(300);
    settings.set(Field::Analytics, "2");
    QTest::qWait(300);
    settings.set(Field::Analytics, "3");
    QElapsedTimer sinceLast;
    sinceLast.start();
    // If the changes spread past 900 ms, the timer might already have fired between them, and the
    // single-write check would be meaningless.
    if (clock.elapsed() > 900)
        QSKIP("the machine stalled: the three changes did not fit in one debounce interval");

    // Past one second after the first change, but not after the last: nothing written yet.
    QTest::qWait(600);
    // Only checked when the wait really ended short of the timer. A slow machine may already have
    // saved by then.
    if (sinceLast.elapsed() < 950) {
        QCOMPARE(saveCount(LogCapture::lines()), 0);
        QVERIFY(!QFile::exists(m_path));
    }

    QTRY_COMPARE_WITH_TIMEOUT(saveCount(LogCapture::lines()), 1, 5000);
    QVERIFY(sinceLast.elapsed() >= 900); // a coarse one-second timer may fire up to 5% early
    std::map<qint32, QByteArray> stored;
    decodeSettingsFile(readFile(m_path), stored);
    // Only the last value of the burst is stored, under field 2 (Analytics).
    QCOMPARE(stored, (std::map<qint32, QByteArray>{{2, "3"}}));

    QTest::qWait(1200);
    // No second write follows once the store is unchanged.
    QCOMPARE(saveCount(LogCapture::lines()), 1);
}

void TestSettings::destructionWritesWithoutChanges()
{
    {
        // A store that was never changed still writes an empty file on destruction.
        Settings settings(&m_cryptor, Settings::Side::Tests);
    }
    std::map<qint32, QByteArray> stored;
    decodeSettingsFile(readFile(m_path), stored);
    QVERIFY(stored.empty());

    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        settings.set(Field::Analytics, "kept");
    }
    {
        Settings settings(&m_cryptor, Settings::Side::Tests);
        // The store must rewrite what it loaded into memory, even with the file gone and no change
        // made.
        QVERIFY(QFile::remove(m_path)); // what was loaded must come back, untouched since
        LogCapture::clear();
    }
    // The logs were cleared after the removal, so this is the single write done by the destructor.
    QCOMPARE(saveCount(LogCapture::lines()), 1);
    decodeSettingsFile(readFile(m_path), stored);
    QCOMPARE(stored, (std::map<qint32, QByteArray>{{2, "kept"}}));
}

enum class SaveFault { DiskFull, FolderIsAFile };
Q_DECLARE_METATYPE(SaveFault)

void TestSettings::saveFailure_data()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<int>("newValueSize");
    QTest::addColumn<int>("freeBytes");
    QTest::addColumn<QString>("exception");
    // A small file stays in the write buffer until the file is closed: the case Qt's own commit misses.
    QTest::newRow("disk full, small file") << SaveFault::DiskFull << 2000 << 0
                                           << "Exception: Failed to write settings file!";
    QTest::newRow("disk full part way") << SaveFault::DiskFull << 64 * 1024 << 8192
                                        << "Exception: Failed to write settings file!";
    QTest::newRow("folder cannot be created") << SaveFault::FolderIsAFile << 64 * 1024 << 0
                                              << "Exception: Failed to create/open settings file!";
}

void TestSettings::saveFailure()
{
    QFETCH(SaveFault, fault);
    QFETCH(int, newValueSize);
    QFETCH(int, freeBytes);
    QFETCH(QString, exception);

    // `disk` is declared before `settings`, so the store's destruction write reaches the tmpfs
    // before it is detached.
    std::optional<FullFileSystem> disk;
    QByteArray before;
    if (fault == SaveFault::DiskFull) {
        if (!m_privateMounts)
            QSKIP("Mounting a small file system needs root (unshare/mount failed)");
        disk.emplace(m_folder);
        QVERIFY(disk->mounted());
        {
            Settings old(&m_cryptor, Settings::Side::Tests);
            // A good file is written first, so the test can check that a failed save leaves it
            // untouched.
            old.set(Field::Analytics, "old value");
        }
        before = readFile(m_path);
        QVERIFY(!before.isEmpty());
        QVERIFY(disk->fill(freeBytes));
    } else {
        // The plain file sits where the config folder belongs, so no file can be created under it.
        writeFile(m_folder, "a plain file where the folder belongs");
    }

    Settings settings(&m_cryptor, Settings::Side::Tests);
    const QByteArray newValue(newValueSize, 'n');
    settings.set(Field::Analytics, newValue);
    // Clearing after set() keeps only the records of the explicit save below.
    LogCapture::clear();
    settings.save();

    const auto errors = caughtErrors(LogCapture::take(), SaveFailed);
    QCOMPARE(errors.size(), std::size_t(2));
    QCOMPARE(errors[0], std::string(SaveFailed));
    QVERIFY2(errors[1].starts_with(exception.toStdString()), errors[1].c_str());

    // The previous file is intact and no temporary file is left behind.
    if (fault == SaveFault::DiskFull) {
        QCOMPARE(readFile(m_path), before);
        QVERIFY(disk->release());
        // Hidden entries are listed too, so a dot-named temporary file would show up beside
        // "tests".
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"tests"});
    } else {
        // Removing the blocking file lets the next save create the folder.
        QVERIFY(QFile::remove(m_folder));
    }

    // The store survived in memory and the next save, with room again, writes it.
    QCOMPARE(settings.get(Field::Analytics), std::optional<QByteArray>(newValue));
    // The disk has room again, or the folder can be created, so this save must succeed without any
    // error record.
    settings.save();
    QVERIFY(settingsLinesWith(LogCapture::take(), "[Error").empty());
    std::map<qint32, QByteArray> stored;
    decodeSettingsFile(readFile(m_path), stored);
    QCOMPARE(stored, (std::map<qint32, QByteArray>{{2, newValue}}));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
