// The processing chain behind the application logger: filters and their mode word, converters, the
// default line format and its failure texts, the pipeline, the logger's write/flush/throw rules and the
// rotating file sink. No process-wide logger is involved here.

#include <ALog/Converters/Attention.h>
#include <ALog/DefaultLoggerHolder.h>
#include <ALog/ModuleLogger.h>
#include <ALog/Converters/Chain.h>
#include <ALog/Filters/Chain.h>
#include <ALog/Filters/Functor.h>
#include <ALog/Filters/Module.h>
#include <ALog/Filters/Severity.h>
#include <ALog/Formatters/Default.h>
#include <ALog/LoggerN.h>
#include <ALog/Record.h>
#include <ALog/Renderers.h>
#include <ALog/Severity.h>
#include <ALog/Sinks/File.h>
#include <ALog/Sinks/Pipeline.h>
#include <ALog/StartupLogging.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

using ALog::Internal::optional_bool;

namespace {

// Timestamps are in nanoseconds: one second is 10^9 and one millisecond 10^6.
constexpr std::int64_t Second = 1000000000;
constexpr std::int64_t Millisecond = 1000000;

// Records what reaches it, in order: "write:<line>" and "flush".
class RecordingSink : public ALog::ISink
{
public:
    // Appends "write:" plus the formatted line, so a test can compare both order and content.
    void write(const ALog::Buffer& buffer, const ALog::Record&) override
    {
        events.push_back("write:" + std::string(buffer.view()));
    }
    void flush() override { events.push_back("flush"); }

    std::vector<std::string> events;
};

// Counts how often the pipeline consults it.
class CountingFilter : public ALog::IFilter
{
public:
    // Always undecided, so it counts calls without ever changing the chain's verdict; calls is
    // mutable because this method is const.
    optional_bool filterImpl(const ALog::Record&) const override
    {
        ++calls;
        return {};
    }
    mutable int calls = 0;
};

class CountingFormatter : public ALog::IFormatter
{
public:
    // Uses the record text alone as the line, so sink events show the bare text, e.g.
    // "write:outer".
    const ALog::Buffer& format(const ALog::Record& record) override
    {
        ++calls;
        line = ALog::Buffer(record.text());
        return line;
    }
    int calls = 0;
    ALog::Buffer line;
};

// A filter whose concrete test gives a fixed verdict.
class FixedFilter : public ALog::IFilter
{
public:
    // The mode word goes to the IFilter base, which post-processes the fixed verdict as
    // filterModeWord checks.
    FixedFilter(optional_bool verdict, int mode) : IFilter(mode), m_verdict(verdict) {}
    optional_bool filterImpl(const ALog::Record&) const override { return m_verdict; }

private:
    optional_bool m_verdict;
};

ALog::Record makeRecord(int severity, const char* module, const char* text)
{
    ALog::Record record(severity, 168, "/src/app/main.cpp", "main.cpp", "main");
    record.module = module;
    record << text;
    return record;
}

// Reads in binary mode so the bytes on disk are compared unchanged.
std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// getline strips each newline, so the lines compare without it.
std::vector<std::string> fileLines(const QString& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Plain vsnprintf, handed to the formatter to exercise its printf route.
int systemPrint(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}

// Stand-ins for vsnprintf used to provoke the formatter's failure paths.
int failingOnSeverityPiece(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    // Only the severity piece fails, with EILSEQ; every other piece formats normally, so the
    // failure text replaces just that piece.
    if (std::strcmp(format, "[%-8s] ") == 0) {
        errno = EILSEQ;
        return -1;
    }
    return std::vsnprintf(buffer, size, format, arguments);
}

// Odd calls return 500 and even calls 499, so each measure-then-write pair disagrees by one byte.
int callsOfInconsistentPrint = 0;
int inconsistentPrint(char*, std::size_t, const char*, std::va_list)
{
    // Measures 500 bytes, then writes 499.
    return ++callsOfInconsistentPrint % 2 ? 500 : 499;
}

} // namespace

// Lets QTest data columns hold these types.
Q_DECLARE_METATYPE(optional_bool)
Q_DECLARE_METATYPE(std::shared_ptr<ALog::IFilter>)

class TestPipeline : public QObject
{
    Q_OBJECT

private slots:
    void filterModeWord_data();
    void filterModeWord();
    void concreteFilters_data();
    void concreteFilters();
    void filterChainFirstDecidedWins();
    void startupFilters_data();
    void startupFilters();

    void convertersApplyOnlyWhereTheirFiltersAccept();

    void defaultFormat_data();
    void defaultFormat();
    void formatFailureKeepsTheRecord();
    void formatSizeMismatchThrowsOutOfTheWrite();

    void emptySinkListSkipsFilteringAndFormatting();
    void emptyMemberSinkChainStillFormats();
    void pipelineWithoutFormatterPassesTheBuffer();

    void loggerWriteFlushThrow_data();
    void loggerWriteFlushThrow();
    void loggerClampsEarlyTimestamps();
    void recordFromInsideThePipelineIsDropped();
    void pendingRecordsAreWrittenOnceWhenASinkThrows();
    void concurrentWritersGiveWholeLines();

    void fileSinkCreatesFolderAndAppends();
    void fileSinkRotates();
    void fileSinkCountsExistingContent();
    void fileSinkUnopenablePathDropsLines();
};

// Low bits of the mode: 0 passes the verdict, 1 keeps only accepts, 2 keeps only rejects, 3 yields
// undecided; 0x400 and 0x800 supply accept or reject when the concrete test itself is undecided.
void TestPipeline::filterModeWord_data()
{
    QTest::addColumn<optional_bool>("verdict");
    QTest::addColumn<int>("mode");
    QTest::addColumn<optional_bool>("expected");

    const optional_bool accept(true), reject(false), undecided;
    QTest::newRow("pass accept") << accept << 0 << accept;
    QTest::newRow("pass reject") << reject << 0 << reject;
    QTest::newRow("accept-only keeps accept") << accept << 1 << accept;
    QTest::newRow("accept-only drops reject") << reject << 1 << undecided;
    QTest::newRow("reject-only keeps reject") << reject << 2 << reject;
    QTest::newRow("reject-only drops accept") << accept << 2 << undecided;
    QTest::newRow("unknown mode") << accept << 3 << undecided;
    QTest::newRow("undecided stays") << undecided << 0 << undecided;
    QTest::newRow("undecided, accept default") << undecided << 0x400 << accept;
    QTest::newRow("undecided, reject default") << undecided << 0x800 << reject;
    // A decided reject filtered away by accept-only stays undecided: the default applies only to
    // an undecided concrete verdict.
    QTest::newRow("default ignored when decided") << reject << (0x400 | 1) << undecided;
    QTest::newRow("reject default with reject-only") << undecided << (0x800 | 2) << reject;
}

void TestPipeline::filterModeWord()
{
    QFETCH(optional_bool, verdict);
    QFETCH(int, mode);
    QFETCH(optional_bool, expected);

    const FixedFilter filter(verdict, mode);
    // FixedFilter ignores the record, so the record's contents do not matter here.
    QCOMPARE(filter.filter(makeRecord(1, "M", "")), expected);
}

void TestPipeline::concreteFilters_data()
{
    QTest::addColumn<std::shared_ptr<ALog::IFilter>>("filter");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<optional_bool>("expected");

    using ALog::Filters::Module;
    using ALog::Filters::Severity;
    // The second argument picks the comparison: 1 accepts at or above the threshold, 0 accepts
    // below it.
    auto severity = [](int threshold, int comparison) -> std::shared_ptr<ALog::IFilter> {
        return std::make_shared<Severity>(threshold, comparison);
    };
    // An exact name match yields the expected flag and anything else yields its opposite, so
    // prefixes and longer names do not match.
    auto module = [](const char* name, bool expected) -> std::shared_ptr<ALog::IFilter> {
        return std::make_shared<Module>(name, expected);
    };

    QTest::newRow("at-or-above, equal") << severity(3, 1) << 3 << QByteArray("M") << optional_bool(true);
    QTest::newRow("at-or-above, below") << severity(3, 1) << 2 << QByteArray("M") << optional_bool(false);
    QTest::newRow("below, below") << severity(3, 0) << 2 << QByteArray("M") << optional_bool(true);
    QTest::newRow("below, equal") << severity(3, 0) << 3 << QByteArray("M") << optional_bool(false);
    QTest::newRow("module match, expected") << module("Main", true) << 1 << QByteArray("Main") << optional_bool(true);
    QTest::newRow("module match, unexpected") << module("Main", false) << 1 << QByteArray("Main") << optional_bool(false);
    QTest::newRow("module prefix is no match") << module("Main", true) << 1 << QByteArray("MainWindow") << optional_bool(false);
    QTest::newRow("module longer name is no match") << module("MainWindow", true) << 1 << QByteArray("Main") << optional_bool(false);
    // A record without a module is no match, so a filter expecting false accepts it.
    QTest::newRow("no module is no match") << module("Main", false) << 1 << QByteArray() << optional_bool(true);
    // Decides reject only for severity 5 and is undecided otherwise.
    QTest::newRow("functor")
        << std::shared_ptr<ALog::IFilter>(std::make_shared<ALog::Filters::Functor>(
               [](const ALog::Record& r) -> optional_bool { return r.severity == 5 ? optional_bool(false) : optional_bool(); }))
        << 5 << QByteArray("M") << optional_bool(false);
}

void TestPipeline::concreteFilters()
{
    QFETCH(std::shared_ptr<ALog::IFilter>, filter);
    QFETCH(int, severity);
    QFETCH(QByteArray, module);
    QFETCH(optional_bool, expected);

    // A null QByteArray becomes a null module pointer, distinct from an empty name.
    const ALog::Record record = makeRecord(severity, module.isNull() ? nullptr : module.constData(), "");
    QCOMPARE(filter->filter(record), expected);
}

void TestPipeline::filterChainFirstDecidedWins()
{
    // An empty chain accepts.
    ALog::Filters::Chain chain;
    QCOMPARE(chain.filter(makeRecord(1, "M", "")), optional_bool(true));   // empty: default accept

    chain.setDefaultVerdict(false);
    // This member is always undecided, so the chain falls back to its default of reject.
    chain.add(std::make_shared<FixedFilter>(optional_bool(), 0));
    QCOMPARE(chain.filter(makeRecord(1, "M", "")), optional_bool(false));   // nobody decides: default

    // The accepting filter comes before the rejecting one and decides first, so the result is
    // accept.
    chain.add(std::make_shared<FixedFilter>(optional_bool(true), 0));
    chain.add(std::make_shared<FixedFilter>(optional_bool(false), 0));
    QCOMPARE(chain.filter(makeRecord(1, "M", "")), optional_bool(true));

    chain.clear();   // also restores the accepting default
    QVERIFY(chain.items().empty());
    QCOMPARE(chain.filter(makeRecord(1, "M", "")), optional_bool(true));
}

void TestPipeline::startupFilters_data()
{
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");

    // This exact warning text is suppressed at startup wherever it appears in the record text; the
    // same file with another line number passes.
    const QByteArray qmlWarning =
        "qrc:/components/CCountryList.qml:51: Error: A QmlLoggingCatgory was provided without a valid name";
    QTest::newRow("ordinary record") << QByteArray("Main") << QByteArray("hello") << true;
    // Modules are matched by exact name, so "qt.qpa.mime2" is not suppressed.
    QTest::newRow("vpn engine module") << QByteArray("VpnController_VpnEngine") << QByteArray("x") << false;
    QTest::newRow("mime category") << QByteArray("qt.qpa.mime") << QByteArray("x") << false;
    QTest::newRow("similar module passes") << QByteArray("qt.qpa.mime2") << QByteArray("x") << true;
    QTest::newRow("known qml warning") << QByteArray("qml") << qmlWarning << false;
    QTest::newRow("known qml warning inside text") << QByteArray("js") << ("W: " + qmlWarning + " !") << false;
    QTest::newRow("other qml warning") << QByteArray("qml") << QByteArray("qrc:/components/CCountryList.qml:52: x")
                                       << true;
}

void TestPipeline::startupFilters()
{
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);

    // Every severity from Verb to Critical must give the same verdict: these filters look only at
    // module and text.
    const auto filters = ALog::StartupLogging::makeFilters();
    for (int severity = ALog::Verb; severity <= ALog::Critical; ++severity)
        QCOMPARE(filters->filter(makeRecord(severity, module.constData(), text.constData())), optional_bool(accepted));
}

void TestPipeline::convertersApplyOnlyWhereTheirFiltersAccept()
{
    // The Severity filter with comparison 1 limits this converter to Warn and above.
    auto attention = std::make_shared<ALog::Converters::Attention>();
    attention->filters().add(std::make_shared<ALog::Filters::Severity>(ALog::Warn, 1));
    ALog::Converters::Chain chain;
    const ALog::Buffer line("line");

    // The address comparison shows that an empty chain returns its input object itself, not a
    // copy.
    QCOMPARE(&chain.convert(line, makeRecord(5, "M", "")), &line);   // empty chain returns its input

    chain.add(attention);
    QCOMPARE(std::string(chain.convert(line, makeRecord(ALog::Info, "M", "")).view()), std::string("line"));
    QCOMPARE(std::string(chain.convert(line, makeRecord(ALog::Warn, "M", "")).view()), std::string("  !!!  line"));

    // Members apply in order, each to the previous result.
    chain.add(std::make_shared<ALog::Converters::Attention>());
    QCOMPARE(std::string(chain.convert(line, makeRecord(ALog::Critical, "M", "")).view()),
             std::string("  !!!    !!!  line"));
    QCOMPARE(std::string(chain.convert(line, makeRecord(ALog::Debug, "M", "")).view()), std::string("  !!!  line"));
}

void TestPipeline::defaultFormat_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<int>("thread");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    // 12 s + 34 ms + 999999 ns is 12.034999 s, written as 12.034: the fraction is truncated to
    // milliseconds, not rounded.
    QTest::newRow("the program's example line")
        << 1 << QByteArray("Main") << QByteArray("main") << 0 << qint64(12 * Second + 34 * Millisecond + 999999)
        << 0x80u << QByteArray("QML engine preparation")
        << QByteArray("[   12.034] T#0  [Debug   ] [Main                 ] [::main:168]  QML engine preparation");
    // Without a module the whole module field and its following space are left out; the thread
    // number is padded to two places plus a space.
    QTest::newRow("no module, two-digit thread, empty text")
        << 2 << QByteArray() << QByteArray("run") << 12 << qint64(0) << 0x80u << QByteArray()
        << QByteArray("[    0.000] T#12 [Info    ] [::run:168]  ");
    // The appended name in parentheses is the file name, not the full path.
    QTest::newRow("throwing record names its file")
        << 4 << QByteArray("Settings") << QByteArray("load") << 1 << qint64(999 * Millisecond) << 0x85u
        << QByteArray("Failed to open settings file!")
        << QByteArray("[    0.999] T#1  [Error   ] [Settings             ] [::load:168]  Failed to open settings file! "
                      "(main.cpp)");
    // Fields wider than their minimum width are written whole: 123456 s exceeds the 9-character
    // time field and a 25-character module name the 21-character one.
    QTest::newRow("wide fields are not cut")
        << 5 << QByteArray("ServiceApiReplicaProvider") << QByteArray("f") << 0 << qint64(123456 * Second)
        << 0x80u << QByteArray("x")
        << QByteArray("[123456.000] T#0  [Critical] [ServiceApiReplicaProvider] [::f:168]  x");
    // A three-digit thread number is followed by one space only.
    QTest::newRow("three-digit thread, minute-long run")
        << 1 << QByteArray("M") << QByteArray("f") << 123 << qint64(61 * Second + 5 * Millisecond) << 0x80u
        << QByteArray("x") << QByteArray("[   61.005] T#123 [Debug   ] [M                    ] [::f:168]  x");
    QTest::newRow("severity names")
        << 0 << QByteArray("M") << QByteArray("f") << 0 << qint64(0) << 0x80u << QByteArray("v")
        << QByteArray("[    0.000] T#0  [Verb    ] [M                    ] [::f:168]  v");
    QTest::newRow("warn")
        << 3 << QByteArray("M") << QByteArray("f") << 0 << qint64(0) << 0x80u << QByteArray("w")
        << QByteArray("[    0.000] T#0  [Warn    ] [M                    ] [::f:168]  w");
    // A severity outside 0 to 5 is written as "Unknown".
    QTest::newRow("out-of-range severity")
        << 9 << QByteArray("M") << QByteArray("f") << 0 << qint64(0) << 0x80u << QByteArray("u")
        << QByteArray("[    0.000] T#0  [Unknown ] [M                    ] [::f:168]  u");
    const QByteArray longFunction(300, 'f');
    QTest::newRow("piece longer than the inline buffer")
        << 1 << QByteArray("M") << longFunction << 0 << qint64(0) << 0x80u << QByteArray(200, 'm')
        << ("[    0.000] T#0  [Debug   ] [M                    ] [::" + longFunction + ":168]  " + QByteArray(200, 'm'));
}

void TestPipeline::defaultFormat()
{
    QFETCH(int, severity);
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, function);
    QFETCH(int, thread);
    QFETCH(qint64, elapsed);
    QFETCH(uint, flags);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);

    // Record arguments are severity, line, full path, file name and function.
    ALog::Record record(severity, 168, "/src/app/main.cpp", "main.cpp", function.constData());
    record.module = module.isNull() ? nullptr : module.constData();
    record.threadNumber = thread;
    // Only timestamp minus loggerStartTime is written, so the 5 s start offset does not show in
    // the line.
    record.loggerStartTime = 5 * Second;
    record.timestamp = record.loggerStartTime + elapsed;
    record.flags = flags;
    record << message.constData();

    // The direct writer and the printf route give the same bytes. A formatter reuses its scratch line:
    // format twice to catch leftovers of the previous line.
    ALog::Formatters::Default direct;
    // Routes every piece through systemPrint; its output must match the direct writer byte for
    // byte.
    ALog::Formatters::Default printf(&systemPrint);
    for (ALog::Formatters::Default* formatter : {&direct, &printf}) {
        // A 500-character line first, so any bytes left over in the scratch line would show in the
        // compared result.
        formatter->format(makeRecord(1, "Previous", std::string(500, 'p').c_str()));
        QCOMPARE(QByteArray::fromStdString(std::string(formatter->format(record).view())), expected);
    }
}

void TestPipeline::formatFailureKeepsTheRecord()
{
    ALog::Formatters::Default formatter(&failingOnSeverityPiece);
    ALog::Record record = makeRecord(1, "Main", "still here");
    // Elapsed time is zero, so the time field reads 0.000.
    record.loggerStartTime = record.timestamp;

    // The failure text takes the place of the severity piece, with no separating space before the
    // module field; the thread padding is computed as the formatter pads it.
    const std::string expected = std::string("[    0.000] T#") + std::to_string(record.threadNumber)
                                 + (record.threadNumber < 10 ? "  " : " ")
                                 + "-- ALOG: Failed to format \"[%-8s] \" (" + std::strerror(EILSEQ) + ")"
                                 + "[Main                 ] [::main:168]  still here";
    QCOMPARE(std::string(formatter.format(record).view()), expected);
}

void TestPipeline::formatSizeMismatchThrowsOutOfTheWrite()
{
    ALog::Logger logger;
    auto sink = std::make_shared<RecordingSink>();
    // The inconsistent printer measures 500 bytes and then writes 499, which makes the formatter
    // throw from inside write.
    logger.pipeline().setFormatter(std::make_shared<ALog::Formatters::Default>(&inconsistentPrint));
    // Clearing first leaves the recording sink as the only one.
    logger.pipeline().sinks().clear();
    logger.pipeline().sinks().add(sink);

    ALog::Record record = makeRecord(1, "Main", "x");
    try {
        logger.write(record);
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(std::string(error.what()), std::string("snprintf did not format to the expected size"));
    }
    // The throw happened before any sink was reached.
    QVERIFY(sink->events.empty());

    // The logger's lock was released: the next record goes through.
    logger.pipeline().setFormatter(std::make_shared<ALog::Formatters::Default>());
    ALog::Record next = makeRecord(1, "Main", "next");
    logger.write(next);
    QCOMPARE(sink->events.size(), std::size_t(1));
}

void TestPipeline::emptySinkListSkipsFilteringAndFormatting()
{
    ALog::Sinks::Pipeline pipeline;
    auto filter = std::make_shared<CountingFilter>();
    auto formatter = std::make_shared<CountingFormatter>();
    pipeline.filters().add(filter);
    pipeline.setFormatter(formatter);

    // With no sinks, neither filters nor formatter are consulted and the passed buffer is ignored.
    pipeline.write(ALog::Buffer(), makeRecord(1, "M", "x"));
    QCOMPARE(filter->calls, 0);
    QCOMPARE(formatter->calls, 0);
}

void TestPipeline::emptyMemberSinkChainStillFormats()
{
    ALog::Sinks::Pipeline pipeline;
    auto filter = std::make_shared<CountingFilter>();
    auto formatter = std::make_shared<CountingFormatter>();
    pipeline.filters().add(filter);
    pipeline.setFormatter(formatter);
    // An empty sink chain still counts as a sink, so the record is filtered and formatted.
    pipeline.sinks().add(std::make_shared<ALog::Sinks::Chain>());

    pipeline.write(ALog::Buffer(), makeRecord(1, "M", "x"));
    QCOMPARE(filter->calls, 1);
    QCOMPARE(formatter->calls, 1);

    // A rejecting filter stops the record before the formatter.
    pipeline.filters().add(std::make_shared<FixedFilter>(optional_bool(false), 0));
    pipeline.filters().setDefaultVerdict(true);
    pipeline.write(ALog::Buffer(), makeRecord(1, "M", "x"));
    QCOMPARE(formatter->calls, 1);
}

void TestPipeline::pipelineWithoutFormatterPassesTheBuffer()
{
    ALog::Sinks::Pipeline pipeline;
    auto sink = std::make_shared<RecordingSink>();
    pipeline.sinks().add(sink);
    // Without a formatter the given buffer reaches the sink unchanged and the record text
    // "ignored" is never used.
    pipeline.write(ALog::Buffer("preformatted"), makeRecord(1, "M", "ignored"));
    pipeline.flush();
    QCOMPARE(sink->events, (std::vector<std::string>{"write:preformatted", "flush"}));
}

void TestPipeline::loggerWriteFlushThrow_data()
{
    QTest::addColumn<bool>("autoFlush");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("throws");

    // Row names give the flag meanings used here: 0x81 flush, 0x82 no-write, 0x83 a flush with no
    // write, 0x85 error-and-throw and 0x1085 a throw left to the module logger.
    QTest::newRow("plain") << false << 0x80u << QStringList{"write"} << false;
    QTest::newRow("auto-flush flushes every record") << true << 0x80u << QStringList{"write", "flush"} << false;
    QTest::newRow("flush flag") << false << 0x81u << QStringList{"write", "flush"} << false;
    QTest::newRow("pure flush request") << false << 0x83u << QStringList{"flush"} << false;
    QTest::newRow("no-write") << false << 0x82u << QStringList{} << false;
    QTest::newRow("error-and-throw: written, flushed, thrown") << false << 0x85u << QStringList{"write", "flush"}
                                                                << true;
    QTest::newRow("throw left to the module logger") << false << 0x1085u << QStringList{"write", "flush"} << false;
}

void TestPipeline::loggerWriteFlushThrow()
{
    QFETCH(bool, autoFlush);
    QFETCH(uint, flags);
    QFETCH(QStringList, events);
    QFETCH(bool, throws);

    ALog::Logger logger;
    logger.setAutoFlush(autoFlush);
    auto sink = std::make_shared<RecordingSink>();
    logger.pipeline().sinks().clear();
    logger.pipeline().sinks().add(sink);
    // The counting formatter makes the line equal the record text, which is also the expected
    // exception message.
    logger.pipeline().setFormatter(std::make_shared<CountingFormatter>());

    ALog::Record record = makeRecord(ALog::Error, "Settings", "Failed to open settings file!");
    record.flags = flags;
    bool thrown = false;
    try {
        logger.write(record);
    } catch (const std::runtime_error& error) {
        thrown = true;
        QCOMPARE(std::string(error.what()), std::string("Failed to open settings file!"));
    }
    QCOMPARE(thrown, throws);

    QStringList seen;
    for (const std::string& event : sink->events)
        seen << QString::fromStdString(event.substr(0, event.find(':')));
    QCOMPARE(seen, events);
}

void TestPipeline::loggerClampsEarlyTimestamps()
{
    // A record takes its timestamp when created, here before the logger's start time.
    ALog::Record early = makeRecord(1, "M", "early");   // created before the logger starts
    // Waiting ensures the logger's start time is later than the record's timestamp.
    QTest::qWait(2);
    ALog::Logger logger;
    logger.pipeline().sinks().clear();
    logger.write(early);
    // Both the record's start time and its timestamp are set to the logger's start, giving zero
    // elapsed time.
    QCOMPARE(early.loggerStartTime, logger.startTime());
    QCOMPARE(early.timestamp, logger.startTime());

    ALog::Record late = makeRecord(1, "M", "late");
    const std::int64_t created = late.timestamp;
    logger.write(late);
    // A record created after the start keeps its own timestamp.
    QCOMPARE(late.timestamp, created);
}

void TestPipeline::pendingRecordsAreWrittenOnceWhenASinkThrows()
{
    // Throws once, at the record whose line holds "two".
    class FailingOnceSink : public RecordingSink
    {
    public:
        void write(const ALog::Buffer& buffer, const ALog::Record& record) override
        {
            RecordingSink::write(buffer, record);
            // RecordingSink::write has already logged the event, so the failing record still
            // appears once in events.
            if (!m_failed && buffer.view().find("two") != std::string_view::npos) {
                m_failed = true;
                throw std::runtime_error("disk full");
            }
        }

    private:
        bool m_failed = false;
    };

    // Precondition: with a ready default logger published, these submits would write at once
    // instead of queuing.
    QVERIFY(!ALog::DefaultLoggerHolder::readyLogger());
    ALog::ModuleLogger module("Late");
    // Both records are queued because no ready logger exists.
    for (const char* text : {"one", "two"}) {
        ALog::Record record = makeRecord(ALog::Info, "Late", text);
        module.submit(record);
    }

    auto logger = std::make_shared<ALog::Logger>();
    auto sink = std::make_shared<FailingOnceSink>();
    logger->pipeline().sinks().clear();
    logger->pipeline().sinks().add(sink);
    logger->pipeline().setFormatter(std::make_shared<CountingFormatter>());
    ALog::DefaultLoggerHolder holder;
    // The logger is set and marked ready before the holder is published, so the next submit can
    // attach.
    holder.setLogger(logger);
    holder.setReady(true);
    ALog::DefaultLoggerHolder::publish(&holder);

    // The sink's failure reaches the statement that attached the module, after every waiting record
    // had its one chance; the next statement writes only itself.
    ALog::Record three = makeRecord(ALog::Info, "Late", "three");
    // This submit attaches the module and writes "one", "two" (the sink throws) and then "three";
    // the failure surfaces only after that.
    QVERIFY_EXCEPTION_THROWN(module.submit(three), std::runtime_error);
    ALog::Record four = makeRecord(ALog::Info, "Late", "four");
    module.submit(four);
    // The holder is a local object, so it is withdrawn before the test returns and it is
    // destroyed.
    ALog::DefaultLoggerHolder::publish(nullptr);

    QStringList texts;
    for (const std::string& event : sink->events)
        texts << QString::fromStdString(event).remove(QStringLiteral("write:"));
    // Each text appears exactly once: "two" is not retried and the queue is not written a second
    // time.
    QCOMPARE(texts, (QStringList {"one", "two", "three", "four"}));
    QVERIFY(module.isAttached());
}

void TestPipeline::recordFromInsideThePipelineIsDropped()
{
    // A sink that logs while it writes: the nested record must neither deadlock nor recurse.
    class LoggingSink : public RecordingSink
    {
    public:
        explicit LoggingSink(ALog::Logger& logger) : m_logger(logger) {}
        void write(const ALog::Buffer& buffer, const ALog::Record& record) override
        {
            RecordingSink::write(buffer, record);
            ALog::Record nested = makeRecord(ALog::Warn, "Sink", "nested");
            // A write on the same thread while the logger is already inside write; it is dropped,
            // so no "write:nested" event appears.
            m_logger.write(nested);
        }

    private:
        ALog::Logger& m_logger;
    };

    ALog::Logger logger;
    auto sink = std::make_shared<LoggingSink>(logger);
    logger.pipeline().sinks().clear();
    logger.pipeline().sinks().add(sink);
    logger.pipeline().setFormatter(std::make_shared<CountingFormatter>());

    ALog::Record outer = makeRecord(ALog::Info, "M", "outer");
    logger.write(outer);
    ALog::Record second = makeRecord(ALog::Info, "M", "second");
    logger.write(second);
    // Both outer writes went through and the nested ones are absent.
    QCOMPARE(sink->events, (std::vector<std::string>{"write:outer", "write:second"}));
}

void TestPipeline::concurrentWritersGiveWholeLines()
{
    // The formatter's scratch line and the file are shared: only the logger's lock keeps lines whole.
    QTemporaryDir dir;
    const QString path = dir.filePath("threads.log");
    ALog::Logger logger;
    logger.pipeline().sinks().clear();
    logger.pipeline().sinks().add(std::make_shared<ALog::Sinks::File>(path.toStdString()));

    // 4 threads times 5000 records gives the 20000 lines checked below.
    constexpr int threads = 4;
    constexpr int records = 5000;
    // A 120-character payload makes each line long, which raises the chance that unguarded writers
    // would interleave.
    const std::string payload(120, 'p');
    // Each worker counts down and spins until all have started, so their writes overlap.
    std::atomic<int> waiting{threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&logger, &payload, &waiting, t] {
            // Start together so that the writers really overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int i = 0; i < records; ++i) {
                // The loop index doubles as the line number, so every written line carries its
                // record index twice.
                ALog::Record record(ALog::Info, i, "w.cpp", "w.cpp", "worker");
                record.module = "Worker";
                record << "thread " << t << " record " << i << " " << payload.c_str();
                logger.write(record);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Flushes the file sink before the file is read.
    logger.pipeline().flush();

    const QRegularExpression line(QStringLiteral(
        R"(^\[ +\d+\.\d{3}\] T#\d+ +\[Info    \] \[Worker {15}\] \[::worker:(\d+)\]  thread (\d) record (\d+) p{120}$)"));
    std::vector<int> perThread(threads, 0);
    const std::vector<std::string> lines = fileLines(path);
    QCOMPARE(lines.size(), std::size_t(threads * records));
    for (const std::string& text : lines) {
        const auto match = line.match(QString::fromStdString(text));
        QVERIFY2(match.hasMatch(), text.c_str());
        // The line number and the record index in the text must agree, so a line cannot be
        // stitched together from two records.
        QCOMPARE(match.captured(1), match.captured(3));
        const int thread = match.captured(2).toInt();
        // Records of each thread must appear in the order that thread wrote them, with none
        // missing in between.
        QCOMPARE(match.captured(3).toInt(), perThread[thread]++);   // each thread's records in order
    }
}

void TestPipeline::fileSinkCreatesFolderAndAppends()
{
    QTemporaryDir dir;
    // Two folder levels that do not yet exist.
    const QString path = dir.filePath("logs/deeper/app.log");
    {
        ALog::Sinks::File sink(path.toStdString());
        sink.write(ALog::Buffer("first"), makeRecord(1, "M", ""));
        sink.flush();
        // The sink adds a newline after each buffer.
        QCOMPARE(readFile(path), std::string("first\n"));   // visible after flush, sink still open
    }
    // Reopening the same path appends instead of truncating.
    ALog::Sinks::File reopened(path.toStdString());
    reopened.write(ALog::Buffer("second"), makeRecord(1, "M", ""));
    reopened.flush();
    QCOMPARE(readFile(path), std::string("first\nsecond\n"));
}

void TestPipeline::fileSinkRotates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.log");
    // Lines "line NN" are 8 bytes with the newline: three fit into 30 bytes, the fourth rotates.
    ALog::Sinks::File sink(path.toStdString(), 30);
    for (int i = 10; i < 23; ++i) {
        const std::string line = "line " + std::to_string(i);
        sink.write(ALog::Buffer(line), makeRecord(1, "M", ""));
    }
    sink.flush();

    // 13 lines: 10-12, 13-15, 16-18, 19-21 rotated away oldest first; only three old files are kept.
    QCOMPARE(fileLines(path), (std::vector<std::string>{"line 22"}));
    QCOMPARE(fileLines(path + ".1"), (std::vector<std::string>{"line 19", "line 20", "line 21"}));
    QCOMPARE(fileLines(path + ".2"), (std::vector<std::string>{"line 16", "line 17", "line 18"}));
    QCOMPARE(fileLines(path + ".3"), (std::vector<std::string>{"line 13", "line 14", "line 15"}));
    QVERIFY(!QFile::exists(path + ".4"));

    // A line longer than the limit is not lost: it starts a file of its own.
    const std::string longLine(100, 'L');
    sink.write(ALog::Buffer(longLine), makeRecord(1, "M", ""));
    sink.flush();
    QCOMPARE(fileLines(path), (std::vector<std::string>{longLine}));
    QCOMPARE(fileLines(path + ".1"), (std::vector<std::string>{"line 22"}));
}

void TestPipeline::fileSinkCountsExistingContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.log");
    {
        std::ofstream existing(path.toStdString(), std::ios::binary); // the same bytes on every system
        // Binary mode keeps this at 26 bytes; adding "next" and its newline (5 bytes) would make
        // 31, above 30, so the sink rotates before writing.
        existing << std::string(25, 'e') << '\n';
    }
    ALog::Sinks::File sink(path.toStdString(), 30);
    sink.write(ALog::Buffer("next"), makeRecord(1, "M", ""));
    sink.flush();
    QCOMPARE(fileLines(path), (std::vector<std::string>{"next"}));
    QCOMPARE(fileLines(path + ".1"), (std::vector<std::string>{std::string(25, 'e')}));
}

void TestPipeline::fileSinkUnopenablePathDropsLines()
{
    QTemporaryDir dir;
    // The path is an existing folder: opening fails, writing and flushing are harmless.
    ALog::Sinks::File sink(dir.path().toStdString());
    sink.write(ALog::Buffer("lost"), makeRecord(1, "M", ""));
    sink.flush();
    // The folder is left as it was.
    QVERIFY(QFileInfo(dir.path()).isDir());
}

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_ALogPipeline.moc"
