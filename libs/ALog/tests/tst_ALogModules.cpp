// The logging statements as the program's files use them, through module loggers, into the captured
// application log. The first test runs before the capture is installed: it covers the pending list.

#include "StaticInitModule.h"

#include <ALog/ALog.h>
#include <ALog/Testing/LogCapture.h>

#include <QtTest>

#include <thread>

// The module name shows in the expected lines as the padded field "[Tests                ]".
ALOG_MODULE("Tests");

using ALog::Testing::LogCapture;

namespace Shop {

// A type from another namespace, so the operator<< below is found by argument-dependent lookup
// when a statement streams it.
struct Alarm
{
    const char* what;
};

// A library's own renderer, found by argument-dependent lookup, raising the record's severity.
ALog::Record& operator<<(ALog::Record& record, const Alarm& alarm)
{
    // Only raises: an Error or Critical record keeps its severity, while an Info record becomes
    // Warn and so gets the attention prefix.
    if (record.severity < ALog::Warn)
        record.severity = ALog::Warn;
    return record << "ALARM(" << alarm.what << ")";
}

} // namespace Shop

namespace {

// compare uses at most prefix.size() characters from the start; a text shorter than the prefix
// compares unequal, so the result is false.
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Ends every line with a newline so a search for "T#1 " cannot run from one line into the next.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// QtTest runs the slots in declaration order, so the first test runs while no capture is
// installed; moving it would break its premise.
class TestModules : public QObject
{
    Q_OBJECT

private slots:
    void pendingRecordsBeforeTheLoggerIsReady();
    void staticInitialiserRecordWaitsForItsModule();
    void statementsCarryTheirSourcePosition();
    void attentionPrefixFromWarnUp_data();
    void attentionPrefixFromWarnUp();
    void customRendererRaisesSeverity();
    void errorAndThrowIsWrittenAndFlushedFirst();
    void threadsGetTheirOwnNumbers();
    // Runs before each test, so take() returns only the lines of the current test.
    void init() { LogCapture::clear(); }
};

void TestModules::pendingRecordsBeforeTheLoggerIsReady()
{
    // No application logger exists yet, so what this module submits is queued rather than written.
    ALog::ModuleLogger early("Early");
    // Arguments are severity, line, full path, file name and function; the function and line
    // reappear as "[::first:10]" in the written line.
    ALog::Record waiting(ALog::Info, 10, "/x/early.cpp", "early.cpp", "first");
    waiting << "waits";
    early.submit(waiting);
    // Queuing a record does not attach the module.
    QVERIFY(!early.isAttached());

    // Throwing before the logger exists: the module throws, the record waits.
    ALog::Record throwing(ALog::Error, 11, "/x/early.cpp", "early.cpp", "second");
    // Marks the record for flushing and throwing, as an error-and-throw statement does.
    throwing.flags |= ALog::Record::Flush | ALog::Record::Throw;
    throwing << "thrown early";
    // The throw happens at submit time even though nothing can be written yet; the record stays
    // queued.
    QVERIFY_EXCEPTION_THROWN(early.submit(throwing), std::runtime_error);

    // Installing the capture alone drains nothing: the queue waits for the module's next
    // statement.
    LogCapture::install();
    QVERIFY(LogCapture::take().empty());

    // The next record attaches the module: everything queued is written in order, and the queued
    // throwing record does not throw a second time.
    ALog::Record next(ALog::Info, 12, "/x/early.cpp", "early.cpp", "third");
    next << "after install";
    // This submit finds the logger, attaches the module and writes the two queued records before
    // its own.
    early.submit(next);
    QVERIFY(early.isAttached());

    const auto lines = LogCapture::take();
    // Two queued records plus the new one; the throwing record is written once and does not raise
    // again.
    QCOMPARE(lines.size(), std::size_t(3));
    // The module name is left-aligned in a field of 21 characters: "Early" plus 16 spaces.
    QVERIFY2(lines[0].find("[Early                ] [::first:10]  waits") != std::string::npos, lines[0].c_str());
    // A throwing record ends with its file name in parentheses, and Error is at or above Warn, so
    // the line also starts with the attention marker.
    QVERIFY2(lines[1].find("[::second:11]  thrown early (early.cpp)") != std::string::npos, lines[1].c_str());
    QVERIFY2(startsWith(lines[1], "  !!!  "), lines[1].c_str());
    QVERIFY2(lines[2].find("[::third:12]  after install") != std::string::npos, lines[2].c_str());
}

void TestModules::staticInitialiserRecordWaitsForItsModule()
{
    // The capture is installed, but the module of the static initialiser has not logged since.
    QTest::qWait(20);
    QVERIFY(!LogCapture::contains("logged during static initialisation"));

    // Logs through the "StaticInit" module, which attaches it and writes the record queued during
    // static initialisation first.
    logAgainFromStaticInitModule();
    const auto lines = LogCapture::take();
    // The queued static-initialisation record plus the new one.
    QCOMPARE(lines.size(), std::size_t(2));
    // Created before the logger started: elapsed time clamped to zero.
    QVERIFY2(startsWith(lines[0], "[    0.000] T#0  [Info    ] [StaticInit           ] [::LogsDuringStaticInitialisation:"),
             lines[0].c_str());
    QVERIFY2(lines[0].find("]  logged during static initialisation") != std::string::npos, lines[0].c_str());
    // The second record was created after the logger started, so its elapsed time is not clamped
    // to zero.
    QVERIFY2(!startsWith(lines[1], "[    0.000]"), lines[1].c_str());
    QVERIFY2(lines[1].find("[::logAgainFromStaticInitModule:") != std::string::npos, lines[1].c_str());
}

void TestModules::statementsCarryTheirSourcePosition()
{
    // The line number of the LOG_DEBUG statement below, compared with the written line.
    const int line = __LINE__ + 1;
    // A statement without text gives an entry record whose line ends right after the position
    // field.
    LOG_DEBUG;
    // Integers are written plain and a QString in double quotes, so the text becomes value 7 of
    // "key".
    LOG_INFO << "value " << 7 << " of " << QString("key");

    const auto lines = LogCapture::take();
    QCOMPARE(lines.size(), std::size_t(2));
    const std::string position = "[Tests                ] [::statementsCarryTheirSourcePosition:";
    QVERIFY2(lines[0].find("[Debug   ] " + position + std::to_string(line) + "]  ") != std::string::npos,
             lines[0].c_str());
    // Nothing follows the first "]  " separator, which comes right after the position field.
    QVERIFY2(lines[0].size() == lines[0].find("]  ") + 3, lines[0].c_str());   // entry record: no text
    QVERIFY2(lines[1].find("[Info    ] " + position + std::to_string(line + 1) + "]  value 7 of \"key\"")
                 != std::string::npos,
             lines[1].c_str());

    // A statement is one statement, also as the branch of an if without braces.
    bool flag = false;
    // If the macro expanded to more than one statement or to an unbraced if, the else would not
    // compile or would attach to the wrong if; exactly one line is expected.
    if (flag)
        LOG_INFO << "then";
    else
        LOG_INFO << "else";
    QCOMPARE(LogCapture::take().size(), std::size_t(1));
}

void TestModules::attentionPrefixFromWarnUp_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("marked");

    // Severities 0 to 5 in order; the attention marker is expected from 3 (Warn) upwards.
    QTest::newRow("Verb") << 0 << false;
    QTest::newRow("Debug") << 1 << false;
    QTest::newRow("Info") << 2 << false;
    QTest::newRow("Warn") << 3 << true;
    QTest::newRow("Error") << 4 << true;
    QTest::newRow("Critical") << 5 << true;
}

void TestModules::attentionPrefixFromWarnUp()
{
    QFETCH(int, severity);
    QFETCH(bool, marked);

    // Takes the severity as a runtime int, so one statement covers every data row.
    ALOG_STATEMENT(severity, 0u) << "something happened";
    const auto lines = LogCapture::take();
    QCOMPARE(lines.size(), std::size_t(1));
    // The marker, when present, comes before the timestamp field; exactly one of the two prefixes
    // must hold.
    QCOMPARE(startsWith(lines[0], "  !!!  [    "), marked);
    QCOMPARE(startsWith(lines[0], "[    "), !marked);
}

void TestModules::customRendererRaisesSeverity()
{
    // An Info statement that the Alarm renderer raises to Warn while the text is built.
    LOG_INFO << "state: " << Shop::Alarm{"smoke"};
    const auto lines = LogCapture::take();
    QCOMPARE(lines.size(), std::size_t(1));
    QVERIFY2(startsWith(lines[0], "  !!!  "), lines[0].c_str());
    // The written severity is the raised one, not the statement's Info.
    QVERIFY2(lines[0].find("[Warn    ]") != std::string::npos, lines[0].c_str());
    QVERIFY2(lines[0].find("]  state: ALARM(smoke)") != std::string::npos, lines[0].c_str());
}

void TestModules::errorAndThrowIsWrittenAndFlushedFirst()
{
    // Baseline, so the check below counts only the flush caused by this statement.
    const int flushesBefore = LogCapture::flushCount();
    try {
        // The exception text is the record text alone; only the written line adds the file name in
        // parentheses.
        LOG_ERROR_THROW << "Failed to open settings file! Code: " << 5;
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(std::string(error.what()), std::string("Failed to open settings file! Code: 5"));
        // Already written and flushed when the exception arrives.
        QCOMPARE(LogCapture::flushCount(), flushesBefore + 1);
        const auto lines = LogCapture::take();
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY2(startsWith(lines[0], "  !!!  "), lines[0].c_str());
        QVERIFY2(lines[0].find("[Error   ] [Tests") != std::string::npos, lines[0].c_str());
        QVERIFY2(lines[0].find("]  Failed to open settings file! Code: 5 (tst_ALogModules.cpp)") != std::string::npos,
                 lines[0].c_str());
    }
}

void TestModules::threadsGetTheirOwnNumbers()
{
    LOG_INFO << "main thread";
    // Each worker is joined before the next starts, so the two workers are expected to get the
    // next two numbers after the main thread's.
    std::thread([] { LOG_INFO << "worker thread"; }).join();
    std::thread([] { LOG_INFO << "second worker"; }).join();

    const std::string lines = joined(LogCapture::take());
    // The calling (main) thread's own number, from which the workers' numbers are derived.
    const int mainNumber = ALog::Record::currentThreadNumber();
    QVERIFY2(lines.find("T#" + std::to_string(mainNumber)) != std::string::npos, lines.c_str());
    // The trailing space keeps "T#1" from matching inside "T#12".
    QVERIFY2(lines.find("T#" + std::to_string(mainNumber + 1) + " ") != std::string::npos, lines.c_str());
    QVERIFY2(lines.find("T#" + std::to_string(mainNumber + 2) + " ") != std::string::npos, lines.c_str());
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_ALogModules.moc"
