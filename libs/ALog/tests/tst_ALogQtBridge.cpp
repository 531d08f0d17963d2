// The bridge from Qt's message output, against a logger of its own: messages before the logger is
// ready, the record built from a message, and forwarding to the previous handler.

#include <ALog/DefaultLoggerHolder.h>
#include <ALog/QtQmlAdapter.h>
#include <ALog/Record.h>

#include <QtTest>

#include <string>
#include <vector>

namespace {

// Sink that keeps each written line as text and each flush as the marker "<flush>", so tests can
// check both the lines and where the flushes fall between them.
class RecordingSink : public ALog::ISink
{
public:
    void write(const ALog::Buffer& buffer, const ALog::Record&) override { events.emplace_back(buffer.view()); }
    void flush() override { events.emplace_back("<flush>"); }
    std::vector<std::string> events;
};

// Texts that reached the handler installed before any adapter; tests read it to tell whether a
// message was forwarded.
QStringList g_previous;

void previousHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_previous << text;
}

// The part of a line after the time stamp and thread number.
std::string withoutTime(const std::string& line)
{
    // The time column ends at the "] T#" before the thread number; the first '[' after that marker
    // opens the severity column.
    const auto severity = line.find("] T#");
    // Lines without the marker, such as "<flush>", are returned unchanged.
    return severity == std::string::npos ? line : line.substr(line.find('[', severity + 4));
}

} // namespace

class TestQtBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt runs init() before each test function, so every function starts with an empty event list.
    void init() { m_sink->events.clear(); }
    void messagesBeforeTheLoggerIsReadyAreReplaced();
    void recordFromMessage_data();
    void recordFromMessage();
    void forwarding();
    void cleanupTestCase();

private:
    ALog::DefaultLoggerHolder m_holder;
    // The test owns this logger; the holder is given a shared reference to it in initTestCase.
    std::shared_ptr<ALog::Logger> m_logger = std::make_shared<ALog::Logger>();
    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
    // The handler that was active before initTestCase, put back in cleanupTestCase.
    QtMessageHandler m_testHandler = nullptr;
};

void TestQtBridge::initTestCase()
{
    // Only the recording sink stays attached, so the sink sees every line the logger writes.
    m_logger->pipeline().sinks().clear();
    m_logger->pipeline().sinks().add(m_sink);
    // The holder is published but not yet ready; the first test relies on messages being lost
    // until setReady(true).
    ALog::DefaultLoggerHolder::publish(&m_holder);
    m_holder.setLogger(m_logger);
    // previousHandler becomes the handler each adapter replaces and may forward to.
    m_testHandler = qInstallMessageHandler(&previousHandler);
}

void TestQtBridge::cleanupTestCase()
{
    // Restores the handler from before initTestCase and unpublishes the holder, which is about to
    // be destroyed with the test object.
    qInstallMessageHandler(m_testHandler);
    ALog::DefaultLoggerHolder::publish(nullptr);
}

void TestQtBridge::messagesBeforeTheLoggerIsReadyAreReplaced()
{
    // false: nothing is passed on to previousHandler. The adapter registers itself as the instance
    // when constructed.
    ALog::QtQmlAdapter adapter(false);
    QCOMPARE(ALog::QtQmlAdapter::instance(), &adapter);
    // While the holder is not ready, these warnings do not reach the sink.
    qWarning("lost one");
    qWarning("lost two");
    QVERIFY(m_sink->events.empty());

    // Readiness writes nothing by itself; the two lost warnings show up as "Can't send log
    // message!" errors ahead of the next message.
    m_holder.setReady(true);
    qDebug("delivered");

    std::vector<std::string> seen;
    for (const auto& event : m_sink->events)
        seen.push_back(withoutTime(event));
    // Start of a placeholder line after withoutTime: Error severity, module QtQmlAdapter, then the
    // function column, whose line number is not checked.
    const std::string cantSend = "[Error   ] [QtQmlAdapter         ] [::messageOutput:";
    // Two placeholders, the flush that released them, the delivered message, and its own flush.
    QCOMPARE(seen.size(), std::size_t(5));
    QVERIFY2(seen[0].starts_with(cantSend) && seen[0].ends_with("]  Can't send log message!"), seen[0].c_str());
    QVERIFY2(seen[1].starts_with(cantSend) && seen[1].ends_with("]  Can't send log message!"), seen[1].c_str());
    QCOMPARE(seen[2], std::string("<flush>"));   // the flush request that released them
    QVERIFY2(seen[3].starts_with("[Debug   ] [default              ] [::") && seen[3].ends_with("]  delivered"),
             seen[3].c_str());
    QCOMPARE(seen[4], std::string("<flush>"));   // every Qt message is flushed
    // Nothing was forwarded, because the adapter was built with false.
    QVERIFY(g_previous.isEmpty());
    m_sink->events.clear();
}

void TestQtBridge::recordFromMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("debug with context")
        << int(QtDebugMsg) << QByteArray("C:\\src\\ui\\Main.qml") << QByteArray("onClicked")
        << QByteArray("[Debug   ] [my.category          ] [::onClicked:77]  text \"as is\"");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("/a/b.cpp") << QByteArray("f")
                          << QByteArray("[Info    ] [my.category          ] [::f:77]  text \"as is\"");
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("b.cpp") << QByteArray("f")
                             << QByteArray("[Warn    ] [my.category          ] [::f:77]  text \"as is\"");
    // Qt's critical level maps to Error.
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("b.cpp") << QByteArray("f")
                              << QByteArray("[Error   ] [my.category          ] [::f:77]  text \"as is\"");
    // Null QByteArrays become null file and function pointers; the location column keeps its
    // colons around the empty function: "[:::77]".
    QTest::newRow("no context") << int(QtWarningMsg) << QByteArray() << QByteArray()
                                << QByteArray("[Warn    ] [my.category          ] [:::77]  text \"as is\"");
}

void TestQtBridge::recordFromMessage()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, expected);

    // Readiness is set here so each row passes whatever ran before it.
    m_holder.setReady(true);
    ALog::QtQmlAdapter adapter(false);
    const QMessageLogger logger(file.isNull() ? nullptr : file.constData(), 77,
                                function.isNull() ? nullptr : function.constData(), "my.category");
    switch (type) {
    case QtDebugMsg:
        logger.debug("text \"as is\"");
        break;
    case QtInfoMsg:
        logger.info("text \"as is\"");
        break;
    case QtWarningMsg:
        logger.warning("text \"as is\"");
        break;
    default:
        logger.critical("text \"as is\"");
        break;
    }
    // Each Qt message gives one line plus a flush.
    QCOMPARE(m_sink->events.size(), std::size_t(2));
    // Only the line is compared; events[1] is the flush marker.
    QCOMPARE(QByteArray::fromStdString(withoutTime(m_sink->events[0])), expected);
    m_sink->events.clear();
}

void TestQtBridge::forwarding()
{
    m_holder.setReady(true);
    {
        // true: the adapter also passes each message on to the handler it replaced.
        ALog::QtQmlAdapter adapter(true);
        qWarning("forwarded");
    }
    // The warning reached previousHandler and was also written, as a line and a flush.
    QCOMPARE(g_previous, QStringList{"forwarded"});
    QCOMPARE(m_sink->events.size(), std::size_t(2));

    // The destructor put the previous handler back.
    QVERIFY(ALog::QtQmlAdapter::instance() == nullptr);
    // With no adapter, Qt calls previousHandler directly, so the sink count stays at 2.
    qWarning("direct");
    QCOMPARE(g_previous, (QStringList{"forwarded", "direct"}));
    QCOMPARE(m_sink->events.size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestQtBridge)
#include "tst_ALogQtBridge.moc"
