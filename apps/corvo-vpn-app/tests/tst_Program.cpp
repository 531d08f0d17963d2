// The real corvovpn-gui program, started as its own process with a private home, system root and
// temporary folder: start-up log, orderly shutdown on SIGTERM, the settings file it leaves behind (decoded
// here independently of the program's own code), a refused second start and a start to the tray, and the
// ways start-up ends early.

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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

    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    QString home() const { return m_home; }

    // With `captureErrors` the program's standard error is kept for readAllStandardError().
    QProcess* start(const QStringList& arguments = {}, bool captureErrors = false)
    {
        auto* process = new QProcess;
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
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

    // A second start while the primary is stopped (it holds the guard but answers nothing) gives up after
    // the guard's one timeout of 1000 ms and leaves like any refused start, instead of waiting for ever.
    void aSecondStartAgainstAStalledPrimaryLeaves()
    {
        QTemporaryDir home;
        Program program(home);
        QProcess* first = program.start({QStringLiteral("--tray-minimized")});
        QVERIFY(program.waitForLog(QStringLiteral("Starting event loop")));
        const auto firstPid = static_cast<pid_t>(first->processId());
        QCOMPARE(::kill(firstPid, SIGSTOP), 0);

        QProcess* second = program.start();
        const bool left = second->waitForFinished(startTimeoutMs);
        ::kill(firstPid, SIGCONT);
        QVERIFY2(left, "the second start waits for a primary that does not answer");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(Program::terminate(first), 0);
    }

    // The guard cannot set itself up (its lock file cannot be made where the temporary and runtime folders
    // should be): it says why on standard error and the program ends with code 1 before anything else starts.
    void guardFailureExitsWithCodeOne()
    {
        QTemporaryDir home;
        Program program(home);
        const QString notAFolder = home.filePath(QStringLiteral("a-file"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        program.setEnvironment(QStringLiteral("TMPDIR"), notAFolder);
        program.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), notAFolder);
        QProcess* gui = program.start({}, true);
        QVERIFY(gui->waitForFinished(startTimeoutMs));
        QCOMPARE(gui->exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui->exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(gui->readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("SingleApplication: Unable to create block.\n")), qPrintable(errors));
        static const QRegularExpression reason(QStringLiteral(R"(SingleApplication: -?\d+ \S.*a-file)"));
        QVERIFY2(reason.match(errors).hasMatch(), qPrintable(errors));
        QVERIFY2(!QFile::exists(program.logPath()), "nothing after the guard may have run");
    }

    // A main QML file that cannot be created (here: a broken QML module shadows one it imports) ends the
    // program with exit code -1 (255 as the process status) instead of leaving it without a window.
    void mainQmlThatCannotBeCreatedExitsWithMinusOne()
    {
        QTemporaryDir home;
        Program program(home);
        const QString imports = home.filePath(QStringLiteral("broken-imports"));
        QVERIFY(QDir().mkpath(imports + QStringLiteral("/QtGraphicalEffects")));
        QFile qmldir(imports + QStringLiteral("/QtGraphicalEffects/qmldir"));
        QVERIFY(qmldir.open(QIODevice::WriteOnly));
        qmldir.write("module QtGraphicalEffects\nplugin no-such-plugin\n");
        qmldir.close();
        program.setEnvironment(QStringLiteral("QML2_IMPORT_PATH"), imports);

        QProcess* gui = program.start();
        QVERIFY(gui->waitForFinished(startTimeoutMs));
        QCOMPARE(gui->exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui->exitCode(), 255);
        QVERIFY2(program.log().contains(QStringLiteral("Load QML")), qPrintable(program.log()));
    }

    // Both attributes are in place while the application object is constructed (they have no effect
    // later): high-DPI scaling off always, software OpenGL exactly when a hypervisor is present.
    void attributesAreSetBeforeTheApplicationObject_data()
    {
        QTest::addColumn<QByteArray>("hypervisor");
        QTest::newRow("hypervisor") << QByteArray("1");
        QTest::newRow("bare metal") << QByteArray("0");
    }

    void attributesAreSetBeforeTheApplicationObject()
    {
        QFETCH(QByteArray, hypervisor);
        QTemporaryDir home;
        Program program(home);
        QFile pinned(home.filePath(QStringLiteral("system-root/hypervisor")));
        QVERIFY(pinned.open(QIODevice::WriteOnly));
        pinned.write(hypervisor + '\n');
        pinned.close();
        const QString report = home.filePath(QStringLiteral("startup-report.json"));
        program.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVO_E2E_PROBE_LIBRARY));
        program.setEnvironment(QStringLiteral("CORVO_E2E_STARTUP_REPORT"), report);

        QProcess* gui = program.start({QStringLiteral("--tray-minimized")});
        QVERIFY(program.waitForLog(QStringLiteral("Starting event loop")));
        QCOMPARE(Program::terminate(gui), 0);

        QFile file(report);
        QVERIFY2(file.open(QIODevice::ReadOnly), "the probe wrote no start-up report");
        const QJsonObject attributes = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(attributes.value(QStringLiteral("AA_DisableHighDpiScaling")).toBool(), true);
        QCOMPARE(attributes.value(QStringLiteral("AA_UseSoftwareOpenGL")).toBool(), hypervisor == "1");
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
