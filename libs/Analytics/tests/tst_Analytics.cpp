/*
 * Tests the analytics queue from end to end: against a real local HTTPS server for batching,
 * persistence and timeouts, and against FakeCollector for back-off steps that must not wait on
 * real time. LogCapture records every log line so the tests can count warnings, entry records and
 * removals, and decodeAnalyticsField reads the settings file byte by byte. init gives each test
 * new settings, a new requester, a new server and a new fake collector, and removes any settings
 * file left behind. cleanup destroys Analytics first, because its destructor saves into the
 * settings store, which must still exist then.
 */
#include <Analytics/AbstractEvents/AbstractEvent.h>
#include <Analytics/Analytics.h>
#include <Analytics/Events/ZezadeEvent.h>

#include <ALog/Testing/LogCapture.h>
#include <HttpRequester/HttpRequester.h>
#include <Settings/Cryptor.h>
#include <Settings/Settings.h>
#include <UtilsQt/Promise.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include "support/TestHttpsServer.h"
#include "support/TestPki.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>
#include <random>

using ALog::Testing::LogCapture;
using namespace std::chrono_literals;

namespace {

// An event with a chosen destination and a payload that identifies it.
class TestEvent : public AbstractEvent
{
public:
    // The id ends up in the JSON body, so a test can tell which events a request carried. save and
    // load handle only the type name; the queue stores toJson payloads, not this form.
    TestEvent(QString url, int id) : m_url(std::move(url)), m_id(id) {}

    bool operator==(const AbstractEvent& other) const override
    {
        const auto* event = dynamic_cast<const TestEvent*>(&other);
        return event && event->m_url == m_url && event->m_id == m_id;
    }
    QString url(int) const override { return m_url; }
    QJsonObject toJson() const override { return {{"id", m_id}}; }
    const char* typeName() const override { return "TestEvent"; }
    void save(SuitableStruct::Buffer& buffer) const override { saveTypeName(buffer); }
    void load(SuitableStruct::BufferReader& reader) override { loadTypeName(reader); }

private:
    QString m_url;
    int m_id;
};

// A body that is not a JSON array parses to an empty array, so it gives an empty list.
QList<int> idsOf(const QByteArray& body)
{
    QList<int> ids;
    for (const QJsonValue& event : QJsonDocument::fromJson(body).array())
        ids.append(event.toObject()["id"].toInt());
    return ids;
}

// Half-open: range(0, 30) is the 30 ids 0 to 29, exactly one full batch.
QList<int> range(int from, int to)
{
    QList<int> ids;
    for (int i = from; i < to; ++i)
        ids.append(i);
    return ids;
}

// A line counts only if it contains every part, each as a plain substring.
int countLines(const std::vector<std::string>& lines, std::initializer_list<std::string_view> parts)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::all_of(parts.begin(), parts.end(), [&](std::string_view p) { return line.find(p) != std::string::npos; });
    }));
}

// Entry records of a function: the function's name and no text.
int countEntries(const std::vector<std::string>& lines, const std::string& module, const std::string& function)
{
    const std::string where = "[::" + function + ":";
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        // Requires both the module tag and the function marker, and accepts only lines that end
        // right after the location bracket, so records that carry text are not counted.
        return line.find("[" + module) != std::string::npos && line.find(where) != std::string::npos
               && line.ends_with("]  ");
    }));
}

// Stands in for the HTTP requester and the clock: records every request, answers only when told to, and
// lets time pass on demand, so failures and back-off are driven step by step instead of waited for.
class FakeCollector
{
public:
    struct Request
    {
        QString url;
        QList<int> ids;
        // Stays unfinished until the test calls succeed, fail or cancel, so the request is in
        // flight for as long as the test wants.
        UtilsQt::Promise<HttpRequest::Result> promise;
    };

    void attach(Analytics& analytics)
    {
        // Replaces the HTTP requester: nothing goes over the network, and the future is returned
        // before any answer exists.
        analytics.setSender([this](const QString& url, const QJsonArray& body) {
            // Each Request lives on the heap, so a Request& from last() stays valid when later
            // requests grow the vector.
            auto request = std::make_unique<Request>();
            request->url = url;
            request->ids = idsOf(QJsonDocument(body).toJson());
            auto future = request->promise.future();
            requests.push_back(std::move(request));
            return future;
        });
        // Analytics reads its time only from here, so back-off deadlines pass only when a test
        // advances now.
        analytics.setClock([this] { return now; });
    }

    int count() const { return static_cast<int>(requests.size()); }
    Request& last() { return *requests.back(); }
    // Any finished result with a value counts as a success in Analytics, so an empty JSON object
    // is enough.
    void succeed(int index) { requests.at(index)->promise.finish(QJsonValue(QJsonObject{})); }
    void fail(int index)
    {
        // A transport error with HTTP status 0, which the back-off tests later find in the log as
        // TransportError.
        requests.at(index)->promise.finish(std::unexpected(HttpRequest::ErrorDescription{
            HttpRequest::TransportError, 0, "Connection refused"}));
    }

    std::vector<std::unique_ptr<Request>> requests;
    // Starts one hour after the steady clock's epoch and moves only when a test adds to it.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

// A URL on which nothing listens.
QString closedPortUrl()
{
    // The probe takes a free local port and closes it when the function returns, so nothing
    // listens there afterwards and requests to it fail quickly.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("https://localhost:%1/tickets").arg(probe.serverPort());
}

// Reads the settings file the way an outside tool would: undo the scrambling, check the envelope, pick
// the Analytics field and decode the queue, all from the documented byte layout.
class LayoutReader
{
public:
    explicit LayoutReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }
    int position() const { return m_pos; }
    quint8 u8() { return static_cast<quint8>(take(1)[0]); }
    // The layout stores integers little-endian; memcpy avoids an unaligned read from the byte
    // array.
    quint32 u32() { quint32 v = 0; std::memcpy(&v, take(4).constData(), 4); return qFromLittleEndian(v); }
    quint64 u64() { quint64 v = 0; std::memcpy(&v, take(8).constData(), 8); return qFromLittleEndian(v); }
    // A byte string is a u64 length followed by that many bytes.
    QByteArray bytes() { return take(static_cast<int>(u64())); }
    QByteArray take(int n)
    {
        // Running past the end throws, so damaged bytes fail the test instead of being read out of
        // bounds.
        if (n < 0 || m_pos + n > m_bytes.size())
            throw std::out_of_range("layout reader: out of range");
        const QByteArray part = m_bytes.mid(m_pos, n);
        m_pos += n;
        return part;
    }

private:
    QByteArray m_bytes;
    int m_pos = 0;
};

// The last 4 bytes are a little-endian salt. It seeds a Mersenne Twister after being mixed with a
// fixed constant, and each remaining byte is XORed with the top 8 bits of one engine output. A
// file of fewer than 4 bytes gives an empty result.
QByteArray descramble(const QByteArray& file)
{
    if (file.size() < 4)
        return {};
    quint32 salt = 0;
    std::memcpy(&salt, file.constData() + file.size() - 4, 4);
    std::mt19937 engine(qFromLittleEndian(salt) ^ 0x4E71u);
    QByteArray plain = file.left(file.size() - 4);
    for (char& c : plain)
        c = static_cast<char>(static_cast<quint8>(c) ^ static_cast<quint8>(engine() >> 24));
    return plain;
}

using DecodedQueue = std::vector<std::pair<QString, QJsonValue>>;

DecodedQueue decodeAnalyticsField(const QByteArray& settingsFile)
{
    LayoutReader envelope(descramble(settingsFile));
    // The envelope header is 12 bytes: a u64 payload size, then a u32 hash.
    const quint64 size = envelope.u64();
    envelope.u32(); // hash: the settings store's business
    // The size covers what follows the header, up to the salt: a 100-byte file must declare 100 -
    // 4 - 12 = 84.
    if (size != quint64(settingsFile.size() - 4 - 12))
        throw std::runtime_error("envelope size mismatch");
    if (envelope.take(6) != QByteArray(6, '\0') || envelope.u8() != 0)
        throw std::runtime_error("envelope / record / map prefixes");

    std::optional<QByteArray> field;
    // Each pair is a prefixed u32 key and a prefixed byte string; when a key repeats, the last
    // pair wins.
    for (quint64 n = envelope.u64(); n > 0; --n) {
        if (envelope.u8() != 0)
            throw std::runtime_error("pair prefix");
        const quint32 key = envelope.u32();
        if (envelope.u8() != 0)
            throw std::runtime_error("byte array prefix");
        const QByteArray value = envelope.bytes();
        if (key == 2) // Settings::Field::Analytics
            field = value;
    }
    if (!field)
        throw std::runtime_error("no Analytics field");

    // The Analytics field holds the queue's multimap: a prefix, a u64 count, then per entry a
    // UTF-8 URL and a QDataStream-serialised JSON value, each behind its own prefixes.
    LayoutReader queue(*field);
    DecodedQueue decoded;
    if (queue.u8() != 0)
        throw std::runtime_error("map prefix");
    for (quint64 n = queue.u64(); n > 0; --n) {
        if (queue.u8() != 0 || queue.u8() != 0)
            throw std::runtime_error("pair / string prefix");
        const QString url = QString::fromUtf8(queue.bytes());
        if (queue.u8() != 0 || queue.u8() != 0)
            throw std::runtime_error("record / JSON prefix");
        QByteArray streamed = queue.bytes();
        QDataStream stream(&streamed, QIODevice::ReadOnly);
        // These stream settings must match the writer's: another version, byte order or float
        // precision would misread the JSON value.
        stream.setVersion(QDataStream::Qt_5_13);
        stream.setByteOrder(QDataStream::BigEndian);
        stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
        QJsonValue value;
        stream >> value;
        // The stream must consume the whole byte string, so a value followed by junk fails too.
        if (stream.status() != QDataStream::Ok || !stream.atEnd())
            throw std::runtime_error("JSON value");
        decoded.emplace_back(url, value);
    }
    // Bytes after the last entry would mean the count and the content disagree.
    if (!queue.atEnd())
        throw std::runtime_error("trailing bytes");
    return decoded;
}

} // namespace

class tst_Analytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A configuration folder of this run only: the settings file never touches the user's, and
        // parallel runs do not share one.
        QVERIFY(m_configHome.isValid());
        // The settings store writes below this folder, which is why settingsPath resolves inside
        // the temporary directory.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
        qputenv("CORVO_SYSTEM_ROOT", (m_configHome.path() + "/system-root").toUtf8()); // registry stand-in
        // Installed before any test runs, so every log record of the run can be captured.
        LogCapture::install();
        // An empty string from generate is taken as success; any text it returns becomes the
        // failure message.
        QCOMPARE(m_pki.generate("Corvo Analytics Test CA"), QString());
        // Lets the requester accept the local server's certificate, so the HTTPS tests need no
        // system trust store.
        m_pki.trustInThisProcess();
    }

    void init()
    {
        // Every test starts without a settings file.
        QFile::remove(settingsPath());
        // A fresh server per test: its request list and handler start empty.
        m_server = std::make_unique<TestHttpsServer>(m_pki.serverCertificate(), m_pki.serverKey());
        QVERIFY(m_server->start());
        m_cryptor = std::make_unique<Cryptor>();
        m_settings = std::make_unique<Settings>(m_cryptor.get(), Settings::Side::Tests);
        m_requester = std::make_unique<HttpRequester>("CORVO_VPN_WINDOWS_APPLICATION");
        m_collector = std::make_unique<FakeCollector>();
        // Drains the records logged while setting up, so each test counts only its own.
        LogCapture::take();
    }

    void cleanup()
    {
        // Analytics goes first: its destructor runs save into m_settings, and its sender closure
        // refers to the collector and the requester.
        m_analytics.reset();
        m_collector.reset();
        m_requester.reset();
        m_settings.reset();
        m_cryptor.reset();
        m_server.reset();
    }

    void thirtyOneEventsGoAsThirtyThenOne()
    {
        // 300 ms ticks; Analytics is built with a batch size of 30.
        startAnalytics(300);
        for (int id = 0; id < 31; ++id)
            send(m_server->url(), id);

        // With a batch size of 30, the 31 events leave as one full batch and then one event.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        QCOMPARE(idsOf(m_server->requests[0].body), range(0, 30));
        QCOMPARE(idsOf(m_server->requests[1].body), QList<int>{30});
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
        const auto lines = LogCapture::take();
        QCOMPARE(countLines(lines, {"Sending 30 events to \"" + m_server->url().toStdString() + "\""}), 1);
        QCOMPARE(countLines(lines, {"Sending 1 event to \"" + m_server->url().toStdString() + "\""}), 1);
    }

    void twoUrlsInOneTickGiveTwoRequests()
    {
        // processEvents walks the queue in key order, so /a is sent before /b within one pass.
        startAnalytics(300);
        send(m_server->url("/b"), 10);
        send(m_server->url("/a"), 1);
        send(m_server->url("/b"), 11);
        send(m_server->url("/a"), 2);

        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        QMap<QByteArray, QList<int>> byPath;
        for (const TestHttpRequest& request : std::as_const(m_server->requests))
            byPath.insert(request.path, idsOf(request.body));
        QCOMPARE(byPath, (QMap<QByteArray, QList<int>>{{"/a", {1, 2}}, {"/b", {10, 11}}}));

        // Both were sent by the same processing pass, in URL order.
        const std::vector<std::string> lines = LogCapture::take();
        const auto sendingTo = [&](const QString& url) {
            const std::string text = "Sending 2 events to \"" + url.toStdString() + "\"";
            return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        const auto first = sendingTo(m_server->url("/a"));
        const auto second = sendingTo(m_server->url("/b"));
        QVERIFY(first != lines.end() && second != lines.end());
        QVERIFY(first < second);
        // No processEvents entry between the two sends proves they came from one pass.
        QCOMPARE(countEntries(std::vector<std::string>(first, second), "Analytics", "processEvents"), 0);
    }

    void failedBatchIsResentWithNewerEvents()
    {
        int requestNumber = 0;
        // The first request queues id 3 while it is still in flight and is then answered with 500;
        // every later request succeeds.
        m_server->handler = [&](const TestHttpRequest&) {
            if (++requestNumber == 1) {
                send(m_server->url(), 3); // queued while the first batch is in flight
                return TestHttpResponse{500, R"({"error":"try later"})"};
            }
            return TestHttpResponse{200, "{}"};
        };
        // 600 ms ticks; the 1 s back-off after the 500 must pass before the retry.
        startAnalytics(600);
        send(m_server->url(), 1);
        send(m_server->url(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        QCOMPARE(idsOf(m_server->requests[0].body), QList<int>({1, 2}));
        // After the back-off, the two events that failed and the newer one leave as a single
        // batch.
        QCOMPARE(idsOf(m_server->requests[1].body), QList<int>({1, 2, 3}));
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
        const auto lines = LogCapture::take();
        // One record for the failed request, not one per event, and none carries an event's body.
        QCOMPARE(countLines(lines, {"[Warn", "Delivery to \"" + m_server->url().toStdString() + "\" failed, keeping 2 events, "
                                    "next attempt in 1 s: ErrorDescription(errorCode: ErrorCode(1, BadStatusCode), "
                                    "httpStatusCode: 500, message: \""}),
                 1);
        // The failure record must be the only warning from the Analytics module.
        QCOMPARE(countLines(lines, {"[Warn", "[Analytics"}), 1);
        QCOMPARE(countLines(lines, {"[Info", "Delivery to \"" + m_server->url().toStdString() + "\" works again."}), 1);
        // All three events, including the two that were retried, are removed only after a
        // successful request.
        QCOMPARE(countLines(lines, {"Removing successfully sent event from queue: "}), 3);

        // Each record names the entry: the URL and the event with the outcome of its request.
        const std::string url = "(\"" + m_server->url().toStdString() + "\", ";
        QCOMPARE(countLines(lines, {"[Verb", "Removing successfully sent event from queue: " + url + eventDataText(3)
                                                 + "std::shared_ptr(QFuture(finished: std::expected({Json; Object; Content = "
                                                   "\"{\n}\n\"})))))"}),
                 1);
    }

    // The requester going away cancels what it still had in flight; those events stay queued.
    void canceledRequestKeepsItsEvents()
    {
        // The fourth field set to false leaves the request unanswered, so it is still in flight
        // when the requester is destroyed.
        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, "{}", "application/json", false}; };
        startAnalytics(200);
        send(m_server->url(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 5000);

        LogCapture::take();
        // The requester is destroyed while its request is pending, which cancels the request's
        // future.
        m_requester.reset();
        m_analytics.reset(); // its final save sees the cancelled request
        const auto lines = LogCapture::take();
        QCOMPARE(countLines(lines, {"[Verb", "Rescheduling canceled event for later: (\"" + m_server->url().toStdString()
                                                 + "\", " + eventDataText(1) + "std::shared_ptr(QFuture(canceled))))"}),
                 1);
        // A cancelled request must not be logged as a failure.
        QCOMPARE(countLines(lines, {"Rescheduling failed event: "}), 0);
        QCOMPARE(countLines(lines, {"Removing successfully sent event from queue: "}), 0);

        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, "{}"}; };
        m_requester = std::make_unique<HttpRequester>("CORVO_VPN_WINDOWS_APPLICATION");
        // The new Analytics loads the saved queue, so event 1 is sent again on its first tick.
        startAnalytics(200);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        QCOMPARE(idsOf(m_server->requests[1].body), QList<int>{1});
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
    }

    // Real requests against a closed port, with the back-off's waits skipped by moving the clock.
    void serverDownForSeveralAttemptsLosesNothing()
    {
        // Restarting on the same port keeps m_server->url() and the queued events' destination the
        // same.
        const quint16 port = m_server->port();
        m_server->stop();
        startAnalytics(200);
        auto& now = m_collector->now;
        // Only the clock is faked; requests still go to the closed port through the real
        // requester.
        m_analytics->setClock([this] { return m_collector->now; });
        for (int id = 0; id < 5; ++id)
            send(m_server->url(), id);

        for (int attempt = 1; attempt <= 4; ++attempt) {
            // Each real failure doubles the delay: 1 s, 2 s, 4 s, 8 s. QTRY waits for the refused
            // connection to be reported.
            QTRY_COMPARE_WITH_TIMEOUT(m_analytics->retryDelay(m_server->url()), firstRetryDelay() * (1 << (attempt - 1)), 10000);
            // Events queued during the back-off join the waiting ones instead of being sent on
            // their own.
            if (attempt == 2)
                for (int id = 5; id < 8; ++id)
                    send(m_server->url(), id);
            // Moves the fake clock to the end of the wait, so the next pass is allowed to send.
            now += m_analytics->retryDelay(m_server->url());
        }
        QCOMPARE(countLines(LogCapture::lines(), {"[Warn", "Delivery to \"" + m_server->url().toStdString() + "\" failed"}), 4);
        // The server was down the whole time, so none of the four attempts reached it.
        QVERIFY(m_server->requests.isEmpty());

        QVERIFY(m_server->start(port));
        // After the restart the next attempt succeeds and empties the queue, which ends the
        // back-off.
        QTRY_COMPARE_WITH_TIMEOUT(m_analytics->queuedCount(), 0, 10000);
        QCOMPARE(m_analytics->retryDelay(m_server->url()), 0ms);
        QTest::qWait(3 * 200); // a few more passes: nothing may be sent again

        QList<int> delivered;
        for (const TestHttpRequest& request : std::as_const(m_server->requests))
            delivered += idsOf(request.body);
        // Sorted because the eight ids can arrive in more than one batch; only the set of ids
        // matters.
        std::sort(delivered.begin(), delivered.end());
        QCOMPARE(delivered, range(0, 8));
    }

    void silentServerTimesOutAndEventsAreRetried()
    {
        // A 400 ms transfer timeout turns the unanswered first request into a failure.
        m_requester->setTransferTimeout(std::chrono::milliseconds(400));
        int requestNumber = 0;
        m_server->handler = [&](const TestHttpRequest&) {
            // Only the first request goes unanswered; requestNumber > 1 answers every later one.
            return TestHttpResponse{200, "{}", "application/json", ++requestNumber > 1};
        };
        startAnalytics(200);
        send(m_server->url(), 7);

        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        QCOMPARE(idsOf(m_server->requests[1].body), QList<int>{7});
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
        // A timed-out request is logged like any other failure, with a 1 s back-off.
        QVERIFY(LogCapture::contains("Delivery to \"" + m_server->url().toStdString() + "\" failed, keeping 1 event, next attempt in 1 s: "));
    }

    void persistedQueueIsSentOnFirstTick()
    {
        const QString unreachable = closedPortUrl();
        startAnalytics(60000); // never ticks: the events stay queued
        send(m_server->url(), 1);
        send(m_server->url(), 2);
        // The event for the closed port stays queued and is persisted alongside the other two.
        send(unreachable, 3);
        // The old Analytics saves all three events on destruction; none was sent, because its 60 s
        // interval never elapsed.
        restartProgram();
        QVERIFY(m_server->requests.isEmpty());

        LogCapture::take();
        startAnalytics(300);
        // All three come back from the settings store before any pass runs.
        QCOMPARE(m_analytics->queuedCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 5000);
        // The two events for the live server leave together; the one for the closed port goes in a
        // separate request.
        QCOMPARE(idsOf(m_server->requests[0].body), QList<int>({1, 2}));
        const std::vector<std::string> lines = LogCapture::lines();
        // No send() entry shows that the events came from the settings file, not from being queued
        // again.
        QCOMPARE(countEntries(lines, "Analytics", "send"), 0);
        const std::string sending = "Sending 2 events to \"" + m_server->url().toStdString() + "\"";
        const auto sent = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(sending) != std::string::npos; });
        QVERIFY(sent != lines.end());
        // Exactly one pass ran before the batch left, so the persisted queue is sent on the first
        // tick.
        QCOMPARE(countEntries(std::vector<std::string>(lines.begin(), sent), "Analytics", "processEvents"), 1);
    }

    void inFlightEventsArePersistedAtShutdown()
    {
        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, "{}", "application/json", false}; };
        startAnalytics(200);
        send(m_server->url(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 5000); // in flight, never answered
        // Saving drops only entries whose request succeeded, so the unanswered event is stored as
        // a plain payload.
        restartProgram();

        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, "{}"}; };
        startAnalytics(200);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 5000);
        // The restarted program sends the event that was in flight at shutdown again.
        QCOMPARE(idsOf(m_server->requests[1].body), QList<int>{1});
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
    }

    void firstStartLogsNoSettings()
    {
        startAnalytics(60000);
        QVERIFY(LogCapture::contains("No settings found (first start?)"));
        QCOMPARE(m_analytics->queuedCount(), 0);
    }

    void processingStopsWhenIdleAndRestartsOnSend()
    {
        startAnalytics(150);
        QVERIFY(m_analytics->isProcessing());
        // With nothing queued, the first pass stops the timer instead of ticking again.
        QTRY_VERIFY_WITH_TIMEOUT(!m_analytics->isProcessing(), 2000);
        // Only one pass ran before the timer stopped.
        QCOMPARE(countEntries(LogCapture::lines(), "Analytics", "processEvents"), 1);

        send(m_server->url(), 1);
        // send restarts the stopped timer at once.
        QVERIFY(m_analytics->isProcessing());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 5000);
        // Once the only event is confirmed, the queue is empty and the timer stops again.
        QTRY_VERIFY_WITH_TIMEOUT(!m_analytics->isProcessing(), 2000);
        QCOMPARE(m_analytics->queuedCount(), 0);
    }

    void twoSendsCloseTogetherGiveOneSettingsWrite()
    {
        const QString unreachable = closedPortUrl();
        // The long interval keeps any pass from running, so only the save timer acts.
        startAnalytics(60000);
        LogCapture::take();
        send(unreachable, 1);
        QTest::qWait(200);
        // The save timer is single-shot and started only when inactive, so this send does not push
        // back the save started 200 ms earlier.
        send(unreachable, 2);
        // Long enough for the 1 s save timer and any settings write to finish.
        QTest::qWait(2500);

        const auto lines = LogCapture::take();
        QCOMPARE(countEntries(lines, "Analytics", "save"), 1);
        // Exactly one write reaches the settings store, although there were two sends.
        QCOMPARE(countLines(lines, {"set(\"Analytics\""}), 1);
        const auto stored = m_settings->get(Settings::Field::Analytics);
        QVERIFY(stored);
        SuitableStruct::BufferReader reader(*stored);
        reader.skipVersion();
        // After the version comes the multimap's element count: both events are in the single
        // write.
        QCOMPARE(reader.readInteger<quint64>(), quint64(2)); // the one write already holds both events
    }

    // The save follows the first event of a burst; a steady stream of events must not postpone it forever.
    void steadyStreamIsStillSaved()
    {
        const QString unreachable = closedPortUrl();
        startAnalytics(60000);
        LogCapture::take();
        for (int id = 0; id < 15; ++id) {
            send(unreachable, id);
            // 15 sends 200 ms apart take about 3 s. The save timer, started by the first send, is
            // never restarted, so it fires after about 1 s.
            QTest::qWait(200);
        }
        QVERIFY(countEntries(LogCapture::take(), "Analytics", "save") >= 1);
    }

    void settingsFileHoldsQueueInDocumentedLayout()
    {
        const QString unreachable = closedPortUrl();
        const QString unreachableA = QString(unreachable).replace("/tickets", "/a");
        // A non-ASCII path checks that URLs are stored as UTF-8.
        const QString unreachableB = QString(unreachable).replace("/tickets", "/b-ü");
        startAnalytics(60000);
        send(unreachableB, 20);
        send(unreachableA, 10);
        send(unreachableB, 21);
        const auto usage = std::make_shared<ZezadeEvent>(ZezadeEvent::GuiOpened);
        m_analytics->send(usage); // never sent: the interval is long and the collector host is a placeholder
        // Written while the program runs: the queue's save, then the settings store's own debounce.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 5000);

        QCOMPARE(m_settings->filePath(), settingsPath());
        QFile file(settingsPath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(settingsPath()));
        const DecodedQueue decoded = decodeAnalyticsField(file.readAll());

        DecodedQueue expected = {
            {unreachableA, QJsonObject{{"id", 10}}},
            {unreachableB, QJsonObject{{"id", 20}}},
            {unreachableB, QJsonObject{{"id", 21}}},
        };
        // The ZezadeEvent's payload is computed here the same way Analytics computed it when
        // queuing, from the same stored type and time.
        expected.emplace_back(usage->url(0), usage->toJson());
        // A stable sort by URL gives the multimap's order: grouped by key, with equal URLs in the
        // order they were sent (20 before 21).
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QCOMPARE(decoded.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(decoded[i].first, expected[i].first);
            QCOMPARE(decoded[i].second, expected[i].second);
        }
    }

    void corruptedFieldLoadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("field");

        SuitableStruct::Buffer valid;
        // A one-entry queue serialised as a plain multimap; the rows below damage it in different
        // ways.
        std::multimap<QString, std::tuple<QJsonValue>> queue{{"https://localhost/x", {QJsonObject{{"id", 1}}}}};
        SuitableStruct::BufferWriter(valid).write(queue);
        const QByteArray bytes = valid.toQByteArray();

        QTest::newRow("empty") << QByteArray();
        // Cutting the last 5 bytes leaves the final value incomplete.
        QTest::newRow("truncated") << bytes.left(bytes.size() - 5);
        QTest::newRow("count beyond content") << QByteArray("\x00\xff\xff\xff\x0f\x00\x00\x00\x00", 9);
        // Two extra bytes after a valid queue make decode's end check throw.
        QTest::newRow("trailing garbage") << bytes + QByteArray("\x01\x02", 2);
        QTest::newRow("JSON bytes are not a JSON value") << QByteArray::fromHex("00" "0100000000000000" "00" "00" "0100000000000000" "78" "00" "00" "0300000000000000" "ffffff");
    }

    void corruptedFieldLoadsEmpty()
    {
        QFETCH(QByteArray, field);
        // Written straight into the store before Analytics starts, so the constructor's load meets
        // the damaged bytes.
        m_settings->set(Settings::Field::Analytics, field);
        LogCapture::take();

        startAnalytics(200);
        QCOMPARE(m_analytics->queuedCount(), 0);
        const auto lines = LogCapture::take();
        // Each failed load logs exactly one summary warning and one warning carrying the exception
        // text.
        QCOMPARE(countLines(lines, {"[Warn", "Failed to load Analytics cache. Possible reasons: corrupted data or wrong version"}), 1);
        QCOMPARE(countLines(lines, {"[Warn", "Exception: "}), 1);

        // ... and the program goes on.
        send(m_server->url(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 5000);
        QCOMPARE(idsOf(m_server->requests[0].body), QList<int>{5});
    }

    // A delivered event that the queue still holds when it is saved must not come back after a restart.
    void deliveredEventIsNotResentAfterRestart()
    {
        FakeCollector& collector = *m_collector;
        // A 60 s interval: only the explicit processEvents calls run passes.
        startAnalytics(60000, collector);
        send("https://collector.test/tickets", 1);
        send("https://collector.test/tickets", 2);
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 1);
        collector.succeed(0); // answered, but no pass has looked at it yet

        // save runs cleanup first; cleanup sees the success and erases both entries before the
        // queue is encoded.
        restartProgram(); // saves the queue on the way out
        startAnalytics(60000, collector);
        // Nothing was stored, so nothing is loaded and nothing is sent again.
        QCOMPARE(m_analytics->queuedCount(), 0);
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 1);
    }

    // A slow batch does not hold back newer events of its destination, and what is in flight is not sent
    // a second time.
    void inFlightEventsNeitherCountTowardTheBatchNorGoAgain()
    {
        FakeCollector& collector = *m_collector;
        startAnalytics(60000, collector);
        const QString url = "https://collector.test/tickets";
        for (int id = 0; id < 30; ++id)
            send(url, id);
        // 30 events are exactly one batch of the configured size.
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 1);
        QCOMPARE(collector.last().ids, range(0, 30));

        // Every event is in flight, so the pass builds an empty batch and sends nothing.
        m_analytics->processEvents(); // the batch is still in flight
        QCOMPARE(collector.count(), 1);

        for (int id = 30; id < 35; ++id)
            send(url, id);
        // Only the five new events are free to go, so they make a second request of their own.
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 2);
        QCOMPARE(collector.last().ids, range(30, 35));

        // The later request ends first; only its five events are removed, and the 30 in flight
        // stay.
        collector.succeed(1);
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 2);
        QCOMPARE(m_analytics->queuedCount(), 30);
        collector.succeed(0);
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 2);
        QCOMPARE(m_analytics->queuedCount(), 0);
    }

    // A destination that keeps failing is tried after 1 s, 2 s, 4 s ... up to 5 minutes, never earlier,
    // with one log record per attempt; events that arrive meanwhile wait and none is lost. The pass timer
    // sleeps through the wait instead of ticking every second.
    void failingDestinationBacksOffUpToFiveMinutes()
    {
        FakeCollector& collector = *m_collector;
        // A 1 s interval, equal to the first back-off step, so both bounds on passInterval can be
        // checked.
        const QString url = startWithOneEventInFlight(1000);
        QCOMPARE(collector.count(), 1);
        LogCapture::take();

        // The delay doubles from 1 s; 2 × 256 s = 512 s exceeds the 300 s cap, so the last three
        // steps stay at 300 s.
        const QList<int> delaysSeconds{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
        QList<int> expectedIds{1};
        for (int step = 0; step < delaysSeconds.size(); ++step) {
            const auto delay = std::chrono::milliseconds(std::chrono::seconds(delaysSeconds[step]));
            // Fails the most recent request; the pass that follows turns it into one back-off
            // step.
            collector.fail(collector.count() - 1);
            m_analytics->processEvents();
            QCOMPARE(m_analytics->retryDelay(url), delay);
            // While everything waits, the timer sleeps until the back-off ends, but never for less
            // than the normal interval.
            QCOMPARE(m_analytics->passInterval(), std::max(delay, std::chrono::milliseconds(1000)));
            if (step == 3) {
                send(url, 2); // a new event looks in within one tick, then waits with the others
                // sheduleProcessing cuts a long sleep back to the normal interval.
                QCOMPARE(m_analytics->passInterval(), 1000ms);
                expectedIds.append(2);
            }

            // One millisecond before the deadline the destination still waits, so no request is
            // made.
            collector.now += delay - 1ms;
            m_analytics->processEvents();
            QCOMPARE(collector.count(), step + 1);
            // isWaiting compares with <, so the deadline itself already allows the attempt.
            collector.now += 1ms;
            m_analytics->processEvents();
            QCOMPARE(collector.count(), step + 2);
            QCOMPARE(collector.last().ids, expectedIds);
        }
        const auto lines = LogCapture::take();
        QCOMPARE(countLines(lines, {"[Warn", "Delivery to \"" + url.toStdString() + "\" failed, keeping "}),
                 int(delaysSeconds.size()));
        // Only the three capped steps report 300 s.
        QCOMPARE(countLines(lines, {"[Warn", "next attempt in 300 s: ErrorDescription(errorCode: ErrorCode(0, TransportError)"}), 3);
        // No event body (its "id" field) ever appears in a log line.
        QCOMPARE(countLines(lines, {"\"id\""}), 0);

        // One success ends the back-off: the next failure starts again at 1 s.
        collector.succeed(collector.count() - 1);
        m_analytics->processEvents();
        QCOMPARE(m_analytics->queuedCount(), 0);
        QCOMPARE(m_analytics->retryDelay(url), 0ms);
        // Queue empty and no back-off left: the pass stopped the timer.
        QVERIFY(!m_analytics->isProcessing());
        send(url, 3);
        m_analytics->processEvents();
        QCOMPARE(collector.last().ids, QList<int>{3});
        collector.fail(collector.count() - 1);
        m_analytics->processEvents();
        // After the success, back-off starts again from the first step.
        QCOMPARE(m_analytics->retryDelay(url), 1000ms);
    }

    // Back-off is per destination: a failing one does not slow down another, and a cancelled request
    // (the requester went away) is no failure of its destination.
    void backOffIsPerDestination()
    {
        FakeCollector& collector = *m_collector;
        startAnalytics(1000, collector);
        const QString down = "https://down.test/tickets";
        const QString up = "https://up.test/tickets";
        send(down, 1);
        send(up, 10);
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 2);
        // One destination fails while the other succeeds, with both answers in before the next
        // pass.
        collector.fail(0);
        collector.succeed(1);
        send(up, 11);
        // down still waits its 1 s, while up's new event is sent in this pass.
        m_analytics->processEvents();
        QCOMPARE(collector.count(), 3);
        QCOMPARE(collector.last().url, up);
        QCOMPARE(collector.last().ids, QList<int>{11});
        QCOMPARE(m_analytics->retryDelay(down), 1000ms);
        QCOMPARE(m_analytics->retryDelay(up), 0ms);
        QCOMPARE(m_analytics->passInterval(), 1000ms); // something is in flight

        // Cancelling sets the events free without a failure, so up gets no back-off and is resent
        // in the same pass.
        collector.requests.at(2)->promise.cancel();
        m_analytics->processEvents();
        QCOMPARE(m_analytics->retryDelay(up), 0ms);
        QCOMPARE(collector.count(), 4);
        QCOMPARE(collector.last().url, up);
    }

    // With everything in flight the pass timer sleeps (a request to an unreachable collector can take its
    // whole transfer time-out); the end of a request wakes it and its outcome is seen within a tick.
    void inFlightRequestsWakeThePassWhenTheyEnd()
    {
        FakeCollector& collector = *m_collector;
        // A 50 ms interval makes any needless ticking easy to notice.
        const QString url = startWithOneEventInFlight(50);
        QCOMPARE(collector.count(), 1);
        // The only event is in flight, so the pass stopped the timer; only the watcher can wake
        // it.
        QVERIFY2(!m_analytics->isProcessing(), "the pass ticks while its only request is in flight");

        collector.fail(0);
        // The failed future's watcher asks for a pass, which records the 1 s back-off.
        QTRY_COMPARE(m_analytics->retryDelay(url), 1000ms);
        collector.now += 1000ms;
        // The timer now sleeps about 1 s of real time before its next pass; by then the fake clock
        // has moved past the deadline, so the event is sent again.
        QTRY_COMPARE(collector.count(), 2);
        QCOMPARE(collector.last().ids, QList<int>{1});
        // The event is in flight again, so the timer has stopped once more.
        QVERIFY(!m_analytics->isProcessing());

        collector.succeed(1);
        QTRY_COMPARE(m_analytics->queuedCount(), 0);
        QCOMPARE(m_analytics->retryDelay(url), 0ms);
        QVERIFY(!m_analytics->isProcessing());
    }

private:
    // Starts with the fake collector and one event sent to it and still in flight; returns its destination.
    QString startWithOneEventInFlight(int processingIntervalMs)
    {
        startAnalytics(processingIntervalMs, *m_collector);
        const QString url = "https://collector.test/tickets";
        send(url, 1);
        m_analytics->processEvents();
        return url;
    }

    static std::chrono::milliseconds firstRetryDelay() { return Analytics::firstRetryDelay; }

    // "EventData(eventData: <the payload of TestEvent id>, sharedFuture: " as the log renders it.
    static std::string eventDataText(int id)
    {
        // This must match the log's rendering of a QJsonValue exactly, down to the four-space
        // indentation and the newlines.
        return "EventData(eventData: {Json; Object; Content = \"{\n    \"id\": " + std::to_string(id)
               + "\n}\n\"}, sharedFuture: ";
    }

    static QString settingsPath()
    {
        // Inside the redirected config folder; the layout test checks that Settings reports this
        // same path.
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/tests";
    }

    void startAnalytics(int intervalMs)
    {
        // Environment 0 and a batch size of 30, as in the batch tests.
        m_analytics = std::make_unique<Analytics>(m_settings.get(), m_requester.get(), 0, intervalMs, 30);
    }

    void startAnalytics(int intervalMs, FakeCollector& collector)
    {
        startAnalytics(intervalMs);
        // No event loop runs between construction and attach, so no pass uses the real requester
        // first.
        collector.attach(*m_analytics);
    }

    void send(const QString& url, int id) { m_analytics->send(std::make_shared<TestEvent>(url, id)); }

    // Ends and starts the objects the way main() does: the queue first, then requester and settings.
    void restartProgram()
    {
        m_analytics.reset();
        m_requester.reset();
        m_settings.reset();
        // The same Cryptor is reused so that the new store can read the file written by the old
        // one.
        m_settings = std::make_unique<Settings>(m_cryptor.get(), Settings::Side::Tests);
        m_requester = std::make_unique<HttpRequester>("CORVO_VPN_WINDOWS_APPLICATION");
    }

    QTemporaryDir m_configHome;
    TestPki m_pki;
    std::unique_ptr<TestHttpsServer> m_server;
    std::unique_ptr<Cryptor> m_cryptor;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<HttpRequester> m_requester;
    std::unique_ptr<FakeCollector> m_collector;
    // Declared last, so it is destroyed first, before the objects it uses, even without cleanup.
    std::unique_ptr<Analytics> m_analytics;
};

// A test main that runs without a GUI; the timers, futures and local server need only the event
// loop.
QTEST_GUILESS_MAIN(tst_Analytics)
#include "tst_Analytics.moc"
