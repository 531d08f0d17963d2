// The program's logging set-up end to end: records and Qt messages into the log file, the filters of
// the set-up, the attention mark, the throwing record, and the orderly shutdown.

#include <ALog/ALog.h>
#include <ALog/DefaultLoggerHolder.h>
#include <ALog/ModuleLogger.h>
#include <ALog/QtQmlAdapter.h>
#include <ALog/StartupLogging.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

// The module name used by this file's LOG_ macros; it fills the module column, padded to 21
// characters.
ALOG_MODULE("StartupTests");

namespace {

// Texts seen by the handler installed before the set-up; shows whether the set-up forwards
// messages and whether shutdown restores that handler.
QStringList g_previousHandlerMessages;

void previousHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_previousHandlerMessages << text;
}

// A QML warning the set-up drops by its exact text.
const char* const KnownQmlWarning =
    "qrc:/components/CCountryList.qml:51: Error: A QmlLoggingCatgory was provided without a valid name";

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordsReachTheFileInTheLineFormat();
    void qtMessages_data();
    void qtMessages();
    void droppedModule();
    void errorAndThrowIsInTheFileBeforeTheException();
    void shutdownRestoresQtAndKeepsAttachedModulesWriting();
    void consoleOnRequest();

private:
    QStringList fileLines() const;
    QString lastLine() const { const QStringList lines = fileLines(); return lines.isEmpty() ? QString() : lines.last(); }

    QTemporaryDir m_dir;
    QString m_path;
    QtMessageHandler m_testHandler = nullptr;
    std::unique_ptr<ALog::StartupLogging> m_logging;
};

QStringList TestStartup::fileLines() const
{
    // Read without any flush of ours: lines must already be on disk (auto-flush).
    std::ifstream in(m_path.toStdString(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Empty pieces are skipped, so the trailing newline of the last line does not count as a line.
    return QString::fromStdString(content.str()).split('\n', Qt::SkipEmptyParts);
}

void TestStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The logs subdirectory does not exist yet in the fresh temporary directory; the check below
    // shows the set-up creates it.
    m_path = m_dir.filePath("logs/corvo-app.log");
    // With the variable unset, the set-up adds no console sink; consoleOnRequest sets it to get
    // one.
    qunsetenv("CORVO_LOG_CONSOLE");
    // Installed before the set-up, so it is the handler the set-up replaces and, at shutdown,
    // restores.
    m_testHandler = qInstallMessageHandler(&previousHandler);
    m_logging = std::make_unique<ALog::StartupLogging>(m_path);
    QVERIFY(QFile::exists(m_path));
    QCOMPARE(m_logging->sinks()->items().size(), std::size_t(1));   // the file only, no console
}

void TestStartup::recordsReachTheFileInTheLineFormat()
{
    LOG_DEBUG << "QML engine preparation";
    // The set-up writes nothing of its own, so this record is the first line.
    QCOMPARE(fileLines().size(), 1);
    // Seconds with three decimals right-aligned in the time column, thread 0, severity padded to 8
    // and module to 21 characters, then "[::function:line]" and two spaces before the text.
    const QRegularExpression format(
        R"(^\[ {4}0\.\d{3}\] T#0  \[Debug   \] \[StartupTests {9}\] \[::recordsReachTheFileInTheLineFormat:\d+\]  QML engine preparation$)");
    QVERIFY2(format.match(lastLine()).hasMatch(), qPrintable(lastLine()));

    LOG_INFO << "info";
    QVERIFY2(lastLine().startsWith("[ "), qPrintable(lastLine()));
    LOG_WARN << "warning";
    // Warn gets the "  !!!  " attention mark in front of the line; Info above does not.
    QVERIFY2(lastLine().startsWith("  !!!  [ "), qPrintable(lastLine()));
    QVERIFY2(lastLine().endsWith("]  warning"), qPrintable(lastLine()));
}

void TestStartup::qtMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("head");   // severity and module

    QTest::newRow("warning, default category") << int(QtWarningMsg) << QByteArray("default") << "plain warning"
                                               << true << true << "[Warn    ] [default              ]";
    QTest::newRow("qml debug") << int(QtDebugMsg) << QByteArray("qml") << "console.log text" << true << false
                               << "[Debug   ] [qml                  ]";
    QTest::newRow("js critical") << int(QtCriticalMsg) << QByteArray("js") << "script error" << true << true
                                 << "[Error   ] [js                   ]";
    QTest::newRow("info is not marked") << int(QtInfoMsg) << QByteArray("default") << "note" << true << false
                                        << "[Info    ] [default              ]";
    QTest::newRow("texts are not quoted") << int(QtWarningMsg) << QByteArray("default") << "say \"hi\"" << true
                                          << true << "[Warn    ] [default              ]";
    // Messages in the qt.qpa.mime category are dropped entirely.
    QTest::newRow("mime warnings are dropped") << int(QtWarningMsg) << QByteArray("qt.qpa.mime")
                                               << "Unknown mime type" << false << false << QString();
    QTest::newRow("the known QML warning is dropped") << int(QtWarningMsg) << QByteArray("qml")
                                                      << QString(KnownQmlWarning) << false << false << QString();
}

void TestStartup::qtMessages()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, text);
    QFETCH(bool, written);
    QFETCH(bool, marked);
    QFETCH(QString, head);

    const int before = fileLines().size();
    // The category name from the row fills the module column, e.g. "qml" or "js".
    const QLoggingCategory loggingCategory(category.constData());
    switch (type) {
    case QtDebugMsg:
        // The text is passed through "%s", so quotes and percent signs arrive unchanged.
        qCDebug(loggingCategory, "%s", qPrintable(text));
        break;
    case QtInfoMsg:
        qCInfo(loggingCategory, "%s", qPrintable(text));
        break;
    case QtWarningMsg:
        qCWarning(loggingCategory, "%s", qPrintable(text));
        break;
    default:
        qCCritical(loggingCategory, "%s", qPrintable(text));
        break;
    }

    const QStringList lines = fileLines();
    // The set-up writes Qt messages itself and never passes them on to the previous handler.
    QVERIFY(!g_previousHandlerMessages.contains(text));   // not forwarded
    if (!written) {
        QCOMPARE(lines.size(), before);
        return;
    }
    QCOMPARE(lines.size(), before + 1);
    const QString& line = lines.last();
    QVERIFY2(line.startsWith("  !!!  [ ") == marked, qPrintable(line));
    // Qt messages are logged on thread 0, with a location column that begins "[::".
    QVERIFY2(line.contains("] T#0  " + head + " [::"), qPrintable(line));
    QVERIFY2(line.endsWith("]  " + text), qPrintable(line));
}

void TestStartup::droppedModule()
{
    // The set-up filters out this module even at Error, while "VpnController" below passes.
    ALog::ModuleLogger engine("VpnController_VpnEngine");
    ALog::Record record(ALog::Error, 1, "e.cpp", "e.cpp", "connect");
    record << "engine detail";
    engine.submit(record);
    QVERIFY(!fileLines().join('\n').contains("engine detail"));

    ALog::ModuleLogger controller("VpnController");
    ALog::Record passing(ALog::Info, 1, "c.cpp", "c.cpp", "connect");
    passing << "controller detail";
    controller.submit(passing);
    QVERIFY2(lastLine().contains("[VpnController        ] [::connect:1]  controller detail"), qPrintable(lastLine()));
}

void TestStartup::errorAndThrowIsInTheFileBeforeTheException()
{
    // LOG_ERROR_THROW is two lines below; the record must carry that line number.
    const int line = __LINE__ + 2;
    try {
        LOG_ERROR_THROW << "Failed to open settings file!";
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        // The exception text is the message alone; the line in the file adds "
        // (tst_ALogStartup.cpp)" after it.
        QCOMPARE(QString(error.what()), QString("Failed to open settings file!"));
        // Reading the file inside the catch shows the record was written before the exception
        // arrived here.
        QVERIFY2(lastLine().startsWith("  !!!  [ "), qPrintable(lastLine()));
        QVERIFY2(lastLine().endsWith("[Error   ] [StartupTests         ] [::errorAndThrowIsInTheFileBeforeTheException:"
                                     + QString::number(line) + "]  Failed to open settings file! (tst_ALogStartup.cpp)"),
                 qPrintable(lastLine()));
    }
}

void TestStartup::shutdownRestoresQtAndKeepsAttachedModulesWriting()
{
    // Destroying the set-up unpublishes the default holder and removes the Qt adapter.
    m_logging.reset();
    QVERIFY(ALog::DefaultLoggerHolder::published() == nullptr);
    QVERIFY(ALog::QtQmlAdapter::instance() == nullptr);

    // The handler from before the set-up is back.
    qWarning("after shutdown");
    QVERIFY(g_previousHandlerMessages.contains("after shutdown"));
    // After shutdown, Qt messages no longer reach the log file.
    QVERIFY(!fileLines().join('\n').contains("after shutdown"));

    // This file's module holds the logger: late records still reach the file.
    LOG_INFO << "late record";
    QVERIFY2(lastLine().endsWith("]  late record"), qPrintable(lastLine()));
}

void TestStartup::consoleOnRequest()
{
    // A set-up built while this variable is set adds a console sink next to the file sink.
    qputenv("CORVO_LOG_CONSOLE", "1");
    {
        ALog::StartupLogging logging(m_dir.filePath("second.log"));
        // The file sink and the console sink.
        QCOMPARE(logging.sinks()->items().size(), std::size_t(2));
    }
    qunsetenv("CORVO_LOG_CONSOLE");
    // The set-up above installed its own handler; this puts back the one that was active before
    // initTestCase.
    qInstallMessageHandler(m_testHandler);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_ALogStartup.moc"
