/*
 * Drives HttpRequester end to end against a local HTTPS server whose certificate comes from a
 * throw-away authority that the process trusts. Each test checks the Result the future carries,
 * what the server received and what was logged. initTestCase builds both authorities and starts
 * one shared server once. Before every test, init resets the server's handler and request list,
 * makes a fresh requester and drains the captured log; cleanup destroys the requester. Requests
 * are awaited with waitFor, which spins the event loop so the server and the requester make
 * progress on the same thread.
 */
#include <HttpRequester/HttpRequester.h>

#include "support/TestHttpsServer.h"
#include "support/TestPki.h"

#include <ALog/ALog.h>
#include <ALog/Testing/LogCapture.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

#include <memory>

ALOG_MODULE("tst_HttpRequester");

using Result = HttpRequest::Result;
using ALog::Testing::LogCapture;

Q_DECLARE_METATYPE(HttpRequest::ErrorCode)
Q_DECLARE_METATYPE(TestHttpResponse)

namespace {

// Spins the event loop until the future finishes or timeoutMs passes (10 s by default). A
// time-out, or a future that ended without a result, becomes a TransportError with status 0 and a
// "test:" message. A hung or canceled request therefore fails the comparisons instead of blocking
// or calling result() on nothing.
Result waitFor(QFuture<Result> future, int timeoutMs = 10000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return std::unexpected(HttpRequest::ErrorDescription{HttpRequest::TransportError, 0, "test: still running"});
    if (future.isCanceled() || future.resultCount() == 0)
        return std::unexpected(HttpRequest::ErrorDescription{HttpRequest::TransportError, 0, "test: canceled"});
    return future.result();
}

// Substring match against any captured line; an empty list gives false.
bool logContains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Passes only objects with an "id" member; arrays and scalars give an empty object from toObject
// and so fail at "/id" too.
class FailingValidator : public JsonValidator
{
public:
    std::optional<Failure> validate(const QJsonValue& value) const override
    {
        if (value.toObject().contains("id"))
            return std::nullopt;
        return Failure{"/id", "member is missing"};
    }
};

} // namespace

class tst_HttpRequester : public QObject
{
    Q_OBJECT

private slots:
    // An empty string from generate means success, so both must succeed. Only the first authority
    // is trusted process-wide; the second exists for the impostor test. Capture is installed
    // before anything logs.
    void initTestCase()
    {
        LogCapture::install();
        QCOMPARE(m_trusted.generate("Corvo Test CA"), QString());
        QCOMPARE(m_untrusted.generate("Unknown Test CA"), QString());
        m_trusted.trustInThisProcess();
        m_server = std::make_unique<TestHttpsServer>(m_trusted.serverCertificate(), m_trusted.serverKey());
        QVERIFY(m_server->start());
    }

    // The default handler answers 200 with "{}". take() discards lines left by earlier tests, so
    // each test sees only its own log.
    void init()
    {
        m_server->requests.clear();
        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, "{}"}; };
        m_requester = std::make_unique<HttpRequester>("CORVO_VPN_WINDOWS_APPLICATION");
        LogCapture::take();
    }

    // Destroying the requester after every test keeps one test's pending requests from finishing
    // during the next.
    void cleanup() { m_requester.reset(); }

    // For rows with ok the value column is compared and errorCode is only filler; for failing rows
    // it is the other way round.
    void replyKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<HttpRequest::ErrorCode>("errorCode");

        const QJsonValue none;
        QTest::newRow("204 empty is a null value") << 204 << QByteArray() << true << QJsonValue() << HttpRequest::TransportError;
        QTest::newRow("200 empty is a null value") << 200 << QByteArray() << true << QJsonValue() << HttpRequest::TransportError;
        QTest::newRow("200 array") << 200 << QByteArray(R"([1,"two",{"three":3}])") << true
                                   << QJsonValue(QJsonArray{1, "two", QJsonObject{{"three", 3}}}) << HttpRequest::TransportError;
        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":[true]})") << true
                                    << QJsonValue(QJsonObject{{"a", QJsonArray{true}}}) << HttpRequest::TransportError;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>oops</html>") << false << none << HttpRequest::InvalidResponse;
        QTest::newRow("200 bare scalar") << 200 << QByteArray("42") << false << none << HttpRequest::InvalidResponse;
        QTest::newRow("500 with JSON") << 500 << QByteArray(R"({"error":"boom"})") << false << none << HttpRequest::BadStatusCode;
        QTest::newRow("404 empty") << 404 << QByteArray() << false << none << HttpRequest::BadStatusCode;
        // Redirects are not followed and carry no network error; taking one for delivery would drop the data.
        QTest::newRow("302 empty") << 302 << QByteArray() << false << none << HttpRequest::BadStatusCode;
        QTest::newRow("301 with JSON") << 301 << QByteArray("{}") << false << none << HttpRequest::BadStatusCode;
    }

    void replyKinds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QJsonValue, value);
        QFETCH(HttpRequest::ErrorCode, errorCode);

        // Copies status and body into the handler so it still has the row's reply when the request
        // arrives later.
        m_server->handler = [=](const TestHttpRequest&) { return TestHttpResponse{status, body}; };
        const Result result = waitFor(m_requester->create(m_server->url())->send());

        QCOMPARE(result.has_value(), ok);
        if (ok) {
            QCOMPARE(result.value(), value);
            QVERIFY(logContains(LogCapture::take(), "Request to \"" + m_server->url().toStdString() + "\" finished successfully"));
            return;
        }
        QCOMPARE(result.error().errorCode, errorCode);
        // The HTTP status is reported even when the failure is not about status: "200 not JSON"
        // gives InvalidResponse with 200.
        QCOMPARE(result.error().httpStatusCode, static_cast<unsigned>(status));
        if (errorCode == HttpRequest::InvalidResponse) {
            // The expected message is whatever Qt's parser reports for the same body, so the test
            // does not depend on its wording.
            QJsonParseError parseError;
            QJsonDocument::fromJson(body, &parseError);
            QCOMPARE(result.error().message, parseError.errorString());
        }
        const auto lines = LogCapture::take();
        QVERIFY(logContains(lines, "Request finished with error: ErrorDescription(errorCode: ErrorCode("));
        QVERIFY(!logContains(lines, "finished successfully"));
        // The raw reply goes to the log; the two failure paths spell it differently and log readers match both.
        if (errorCode == HttpRequest::InvalidResponse) {
            QVERIFY(logContains(lines, "Data received in this response (raw): " + body.toStdString()));
        } else {
            // On the bad-status path the request body is logged too; for these GETs it is an empty
            // optional.
            QVERIFY(logContains(lines, "Data sent in this request: std::optional()"));
            QVERIFY(logContains(lines, "Data recevied in this response (raw): " + body.toStdString()));
        }
    }

    void requestShape_data()
    {
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QString>("token");
        QTest::newRow("GET") << false << QString();
        QTest::newRow("POST") << true << QString();
        QTest::newRow("POST with bearer") << true << QString("s3cr3t");
    }

    void requestShape()
    {
        QFETCH(bool, withBody);
        QFETCH(QString, token);

        // Mixed objects and a non-ASCII character check that the body goes out as compact UTF-8
        // JSON byte for byte.
        const QJsonArray events{QJsonObject{{"event_type", 201}, {"client", "CORVO_VPN"}}, QJsonObject{{"x", "ü"}}};
        auto request = m_requester->create(m_server->url("/tickets?a=1"));
        HttpRequestData data = request->data();
        data.bearerToken = token;
        // Only a body makes the request a POST with a JSON content type; without one it stays a
        // GET with no content-type header.
        if (withBody)
            data.body = QJsonValue(events);
        QVERIFY(waitFor(m_requester->request(data)).has_value());

        QCOMPARE(m_server->requests.size(), 1);
        const TestHttpRequest& seen = m_server->requests.first();
        QCOMPARE(seen.method, withBody ? QByteArray("POST") : QByteArray("GET"));
        QCOMPARE(seen.path, QByteArray("/tickets?a=1"));
        QCOMPARE(seen.headers.value("x-client-app"), QByteArray("CORVO_VPN_WINDOWS_APPLICATION"));
        QCOMPARE(seen.headers.contains("content-type"), withBody);
        if (withBody) {
            QCOMPARE(seen.headers.value("content-type"), QByteArray("application/json"));
            QCOMPARE(seen.body, QJsonDocument(events).toJson(QJsonDocument::Compact));
        } else {
            QVERIFY(seen.body.isEmpty());
        }
        // A missing header reads as an empty QByteArray, so an empty token must produce no
        // authorization header at all.
        QCOMPARE(seen.headers.value("authorization"), token.isEmpty() ? QByteArray() : ("Bearer " + token).toUtf8());

        const auto lines = LogCapture::take();
        const std::string method = withBody ? "'POST'" : "'GET'";
        QVERIFY(logContains(lines, "URL: \"" + m_server->url("/tickets?a=1").toStdString() + "\", method: " + method));
        // The log line says only whether a bearer is present, and it appears exactly when a token
        // was set.
        QCOMPARE(logContains(lines, ", bearer present"), !token.isEmpty());
        QVERIFY(logContains(lines, withBody ? "Body: std::optional({Json; Array; Content = \"[" : "Body: std::optional()"));
        QVERIFY(logContains(lines, ", X-Client-App present: 'CORVO_VPN_WINDOWS_APPLICATION'"));
    }

    // The second setBody replaces the first rather than merging: only "[2]" reaches the server,
    // and it goes out as a POST.
    void setBodyReplacesAndMakesPost()
    {
        auto request = m_requester->create(m_server->url());
        request->setBody(QJsonObject{{"first", 1}});
        request->setBody(QJsonArray{2});
        QVERIFY(waitFor(request->send()).has_value());
        QVERIFY(request->isSent());
        QCOMPARE(m_server->requests.value(0).method, QByteArray("POST"));
        QCOMPARE(m_server->requests.value(0).body, QByteArray("[2]"));
    }

    void unusableTargetIsTransportError_data()
    {
        // Listening and then closing yields a localhost port that was just free, so connecting to
        // it is expected to be refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        QTest::addColumn<QString>("url");
        QTest::newRow("closed port") << QString("https://localhost:%1/tickets").arg(port);
        QTest::newRow("unsupported scheme") << QString("gopher://localhost/tickets");
        QTest::newRow("empty") << QString();
        QTest::newRow("not a URL") << QString("::: no url :::");
    }

    // Every unusable target must end as a TransportError with status 0 and a non-empty message,
    // never as a hang.
    void unusableTargetIsTransportError()
    {
        QFETCH(QString, url);
        const Result result = waitFor(m_requester->create(url)->send());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().errorCode, HttpRequest::TransportError);
        QCOMPARE(result.error().httpStatusCode, 0u);
        QVERIFY(!result.error().message.isEmpty());
    }

    // A bare string is not sent as a body: the request fails with status 0 before anything leaves.
    // The 100 ms wait gives a stray request time to arrive before the check that none did.
    void scalarBodyIsRejectedUnsent()
    {
        auto request = m_requester->create(m_server->url());
        HttpRequestData data = request->data();
        data.body = QJsonValue("just a string");
        const Result result = waitFor(m_requester->request(data));
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().errorCode, HttpRequest::TransportError);
        QCOMPARE(result.error().httpStatusCode, 0u);
        QTest::qWait(100);
        QVERIFY(m_server->requests.isEmpty());
    }

    void unknownAuthorityIsTransportError()
    {
        // The impostor's certificate is signed by the authority the process does not trust, so the
        // TLS handshake must fail.
        TestHttpsServer impostor(m_untrusted.serverCertificate(), m_untrusted.serverKey());
        QVERIFY(impostor.start());
        const Result result = waitFor(m_requester->create(impostor.url())->send());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().errorCode, HttpRequest::TransportError);
        QCOMPARE(result.error().httpStatusCode, 0u);
        QVERIFY(impostor.requests.isEmpty()); // nothing was sent over the unverified connection
    }

    void silentServerTimesOut_data()
    {
        QTest::addColumn<TestHttpResponse>("response");
        QTest::addColumn<unsigned>("status");
        // The expected status is 0 when nothing arrives and 200 when the status line arrived
        // before the stall.
        QTest::newRow("no reply at all") << TestHttpResponse{200, {}, {}, false} << 0u;
        // The status line arrived, the body never does: still a transport failure, not a bad status.
        QTest::newRow("body stalls after the headers") << TestHttpResponse{200, "[1,2,3]", "application/json", true, false}
                                                       << 200u;
    }

    void silentServerTimesOut()
    {
        QFETCH(TestHttpResponse, response);
        QFETCH(unsigned, status);
        // The default is 30 s. Setting 300 ms keeps both stall cases short and well inside
        // waitFor's 10 s.
        QCOMPARE(m_requester->transferTimeout(), std::chrono::milliseconds(30000));
        m_requester->setTransferTimeout(std::chrono::milliseconds(0)); // never "no time-out"
        QCOMPARE(m_requester->transferTimeout(), std::chrono::milliseconds(30000));
        m_requester->setTransferTimeout(std::chrono::milliseconds(300));
        m_server->handler = [=](const TestHttpRequest&) { return response; };

        const Result result = waitFor(m_requester->create(m_server->url())->send());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().errorCode, HttpRequest::TransportError);
        QCOMPARE(result.error().httpStatusCode, status);
        QVERIFY2(result.error().message.contains("timed out"), qPrintable(result.error().message));
        // The request did reach the server, so the time-out hit the reply and not the connection.
        QCOMPARE(m_server->requests.size(), 1);
    }

    // The handler never replies, so the request stays pending. QTRY waits until the server has
    // seen it; destroying the requester must then cancel and finish the future rather than leave
    // it open.
    void destroyedRequesterCancelsPendingFuture()
    {
        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, {}, {}, false}; };
        QFuture<Result> future = m_requester->create(m_server->url())->send();
        QTRY_COMPARE(m_server->requests.size(), 1);
        QVERIFY(!future.isFinished());

        m_requester.reset();
        QVERIFY(future.isCanceled());
        QVERIFY(future.isFinished());
    }

    // A 200 reply with valid JSON still fails as InvalidResponse when the validator rejects it.
    // The message is built from the Failure as "Error at '<path>': <text>", and the log shows the
    // parsed value rather than the raw bytes.
    void validatorRejectsReply()
    {
        m_server->handler = [](const TestHttpRequest&) { return TestHttpResponse{200, R"({"name":"x"})"}; };
        auto request = m_requester->create(m_server->url());
        HttpRequestData data = request->data();
        data.validator = std::make_shared<FailingValidator>();

        const Result result = waitFor(m_requester->request(data));
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().errorCode, HttpRequest::InvalidResponse);
        QCOMPARE(result.error().httpStatusCode, 200u);
        QCOMPARE(result.error().message, QString("Error at '/id': member is missing"));
        QVERIFY(logContains(LogCapture::take(), "Data received in this response: {Json; Object; Content = \"{"));
    }

    void rawBodyIsLoggedPrintably()
    {
        m_server->handler = [](const TestHttpRequest&) {
            // The 10 bytes are "bad", 01, 02, "json", FF. Adjacent 01 and 02 share one bracket,
            // giving bad[01 02]json[FF].
            return TestHttpResponse{200, QByteArray("bad\x01\x02json\xff", 10)};
        };
        QVERIFY(!waitFor(m_requester->create(m_server->url())->send()).has_value());
        QVERIFY(logContains(LogCapture::take(), "Data received in this response (raw): bad[01 02]json[FF]"));
    }

    // Each run of non-printable bytes becomes one bracket of upper-case hex pairs separated by
    // spaces. Space, tab, CR and LF stay as they are, while 0x00, 0x7F and bytes from 0x80 up are
    // bracketed. For example x\x01y\xfe\xffz becomes x[01]y[FE FF]z.
    void printableBody_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("printable");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("text and whitespace") << QByteArray("a b\t\r\n{}") << QByteArray("a b\t\r\n{}");
        QTest::newRow("only binary") << QByteArray("\x00\x7f\x80", 3) << QByteArray("[00 7F 80]");
        QTest::newRow("alternating runs") << QByteArray("x\x01y\xfe\xffz", 6) << QByteArray("x[01]y[FE FF]z");
        QTest::newRow("trailing binary") << QByteArray("ok\x1b", 3) << QByteArray("ok[1B]");
    }

    void printableBody()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, printable);
        QCOMPARE(HttpRequester::printableBody(raw), printable);
    }

    // A code inside the enum renders with its name and the line keeps Debug severity. Code 9
    // renders as "out-of-range" and the line is expected at Warn even though it is written with
    // LOG_DEBUG.
    void errorDescriptionRendering_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("severityName");
        QTest::newRow("known") << 1 << R"(ErrorDescription(errorCode: ErrorCode(1, BadStatusCode), httpStatusCode: 500, message: "Internal"))"
                               << "Debug";
        QTest::newRow("out of range") << 9 << R"(ErrorDescription(errorCode: ErrorCode(9, out-of-range), httpStatusCode: 500, message: "Internal"))"
                                      << "Warn";
    }

    void errorDescriptionRendering()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, severityName);
        // Drains earlier lines so that exactly one line, the one logged below, is captured.
        LogCapture::take();
        LOG_DEBUG << HttpRequest::ErrorDescription{static_cast<HttpRequest::ErrorCode>(code), 500, "Internal"};
        const auto lines = LogCapture::take();
        QCOMPARE(lines.size(), size_t(1));
        QVERIFY2(logContains(lines, text.toStdString()), lines.front().c_str());
        QVERIFY2(logContains(lines, "[" + severityName.toStdString()), lines.front().c_str());
    }

private:
    TestPki m_trusted;
    TestPki m_untrusted;
    std::unique_ptr<TestHttpsServer> m_server;
    std::unique_ptr<HttpRequester> m_requester;
};

// Runs the tests with an event loop but without a GUI application.
QTEST_GUILESS_MAIN(tst_HttpRequester)
#include "tst_HttpRequester.moc"
