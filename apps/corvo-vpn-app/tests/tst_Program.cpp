// The real corvovpn-gui program, started as its own process with a private home, system root and
// temporary folder: start-up log, orderly shutdown on SIGTERM, the settings file it leaves behind (decoded
// here independently of the program's own code), a refused second start and a start to the tray.

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <random>

namespace {

constexpr int startTimeoutMs = 20000;

// Undoes the settings file's scrambling: the last four bytes are the salt, the keystream is the top
// byte of each output of a Mersenne Twister seeded with salt ^ 0x4E71.
QByteArray descramble(const QByteArray& file)
{
    if (file.size() < 4)
        return {};
    quint32 salt = 0;
    std::memcpy(&salt, file.constData() + file.size() - 4, 4);
    std::mt19937 engine(salt ^ 0x4E71u);
    QByteArray plain = file.left(file.size() - 4);
    for (char& byte : plain)
        byte = static_cast<char>(static_cast<quint8>(byte) ^ static_cast<quint8>(engine() >> 24));
    return plain;
}

// Little-endian cursor over a byte array; any overrun marks it failed.
class Cursor
{
public:
    explicit Cursor(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    template<typename T>
    T integer()
    {
        T value{};
        if (!take(sizeof(T)))
            return value;
        std::memcpy(&value, m_bytes.constData() + m_position - sizeof(T), sizeof(T));
        return value;
    }
    QByteArray bytes(quint64 count)
    {
        if (!take(count))
            return {};
        return m_bytes.mid(static_cast<int>(m_position - count), static_cast<int>(count));
    }
    bool failed() const { return m_failed; }

private:
    bool take(quint64 count)
    {
        if (m_failed || count > quint64(m_bytes.size()) - m_position) {
            m_failed = true;
            return false;
        }
        m_position += count;
        return true;
    }

    QByteArray m_bytes;
    quint64 m_position = 0;
    bool m_failed = false;
};

// Settings map out of the descrambled envelope: field number -> value bytes.
std::optional<std::map<quint32, QByteArray>> readSettingsMap(const QByteArray& plain)
{
    Cursor cursor(plain);
    const auto contentSize = cursor.integer<quint64>();
    cursor.integer<quint32>(); // hash: the program's own loader checks it
    if (cursor.failed() || contentSize + 12 > quint64(plain.size()))
        return std::nullopt;
    cursor.bytes(6);                       // reserved bytes and the record's version
    if (cursor.integer<quint8>() != 0)     // the record's only member, the map
        return std::nullopt;
    const auto count = cursor.integer<quint64>();
    std::map<quint32, QByteArray> fields;
    for (quint64 i = 0; i < count && !cursor.failed(); ++i) {
        cursor.integer<quint8>();
        const auto field = cursor.integer<quint32>();
        cursor.integer<quint8>();
        fields[field] = cursor.bytes(cursor.integer<quint64>());
    }
    if (cursor.failed())
        return std::nullopt;
    return fields;
}

// Event payloads of the persisted analytics queue (plain multimap of URL -> event record).
QList<QJsonObject> readQueuedEvents(const QByteArray& queue)
{
    QList<QJsonObject> events;
    Cursor cursor(queue);
    cursor.integer<quint8>();
    const auto count = cursor.integer<quint64>();
    for (quint64 i = 0; i < count && !cursor.failed(); ++i) {
        cursor.integer<quint8>();                   // pair
        cursor.integer<quint8>();                   // URL string
        cursor.bytes(cursor.integer<quint64>());
        cursor.integer<quint8>();                   // event record
        cursor.integer<quint8>();                   // JSON payload
        QByteArray json = cursor.bytes(cursor.integer<quint64>());
        QDataStream stream(&json, QIODevice::ReadOnly);
        stream.setVersion(QDataStream::Qt_5_13);
        QJsonValue value;
        stream >> value;
        events.append(value.toObject());
    }
    return events;
}

class Program
{
public:
    explicit Program(const QTemporaryDir& home) : m_home(home.path())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("CORVO_SYSTEM_ROOT"), m_home + QStringLiteral("/system-root"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
        env.remove(QStringLiteral("CORVO_LOG_CONSOLE"));
        for (const char* dir : {"/config", "/data", "/runtime", "/tmp", "/system-root"})
            QDir().mkpath(m_home + QLatin1String(dir));
        QFile::setPermissions(m_home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = env;
    }

    QProcess* start(const QStringList& arguments = {})
    {
        auto* process = new QProcess;
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(CORVO_GUI_PATH), arguments);
        m_processes.emplace_back(process);
        return process;
    }

    QString logPath() const { return m_home + QStringLiteral("/data/Corvo Software/CorvoVPN/logs/corvo-app.log"); }
    QString settingsPath() const { return m_home + QStringLiteral("/config/Corvo Software/CorvoVPN/application"); }

    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool waitForLog(const QString& text, int timeoutMs = startTimeoutMs) const
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
    }

    static int terminate(QProcess* process)
    {
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
            return -1000;
        }
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2000;
    }

private:
    QString m_home;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

class TstProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("The program needs an X display (scripts/run-tests.sh provides one through Xvfb)");
    }

    void startsLogsAndPersistsTheQueueOnSigterm()
    {
        QTemporaryDir home;
        Program program(home);
        QProcess* gui = program.start();

        QVERIFY2(program.waitForLog(QStringLiteral("Starting event loop")), qPrintable(program.log()));
        QVERIFY(program.waitForLog(QStringLiteral("Created event: Event(201, GuiOpened)")));
        QCOMPARE(Program::terminate(gui), 0);

        const QString log = program.log();
        static const QRegularExpression startLine(QStringLiteral(
            R"(^\[ {0,4}\d+\.\d{3}\] T#0  \[Debug   \] \[Main                 \] \[::main:\d+\]  QML engine preparation$)"),
            QRegularExpression::MultilineOption);
        QVERIFY2(startLine.match(log).hasMatch(), qPrintable(log));
        static const QRegularExpression warnLine(QStringLiteral(R"(^  !!!  \[ *\d+\.\d{3}\] T#\d+ +\[(Warn|Error|Critical))"),
                                                 QRegularExpression::MultilineOption);
        QVERIFY2(warnLine.match(log).hasMatch(), "the missing stand-in registry values must be logged as errors");
        QVERIFY2(!log.contains(QLatin1String("[Warn    ] [qml")), "no QML warnings at start-up");

        QFile settingsFile(program.settingsPath());
        QVERIFY2(settingsFile.open(QIODevice::ReadOnly), qPrintable(program.settingsPath()));
        const auto fields = readSettingsMap(descramble(settingsFile.readAll()));
        QVERIFY(fields.has_value());
        const auto analytics = fields->find(2);
        QVERIFY(analytics != fields->end());
        const QList<QJsonObject> events = readQueuedEvents(analytics->second);
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.first().value(QStringLiteral("event_type")).toInt(), 201);
        QCOMPARE(events.first().value(QStringLiteral("client")).toString(), QStringLiteral("CORVO_VPN"));
        QCOMPARE(events.first().value(QStringLiteral("version")).toString(), QStringLiteral("4.0.0.0"));
    }

    void aSecondStartIsRefusedAndRaisesTheFirst()
    {
        QTemporaryDir home;
        Program program(home);
        QProcess* first = program.start({QStringLiteral("--tray-minimized")});
        QVERIFY(program.waitForLog(QStringLiteral("Starting event loop")));

        QProcess* second = program.start();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // Raising the hidden window makes it visible, which counts as the user opening the program.
        QVERIFY(program.waitForLog(QStringLiteral("Created event: Event(201, GuiOpened)")));
        QCOMPARE(Program::terminate(first), 0);
    }

    void aStartToTheTrayStaysHiddenAndSendsNothing()
    {
        QTemporaryDir home;
        Program program(home);
        QProcess* gui = program.start({QStringLiteral("--tray-minimized")});
        QVERIFY(program.waitForLog(QStringLiteral("Starting event loop")));
        QTest::qWait(1500);
        QCOMPARE(Program::terminate(gui), 0);

        const QString log = program.log();
        QVERIFY(!log.contains(QLatin1String("GuiOpened")));
        QVERIFY(!log.contains(QLatin1String("setServiceIsRunning: true")));
    }
};

QTEST_GUILESS_MAIN(TstProgram)
#include "tst_Program.moc"
