#include <HttpRequester/HttpRequester.h>

#include <ALog/ALog.h>
#include <UtilsQt/Promise.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cctype>

ALOG_MODULE("HttpRequester");

struct HttpRequester::Private
{
    QString clientApp;
    std::chrono::milliseconds transferTimeout = defaultTransferTimeout;
    // Declared last: destroying it destroys the replies still in flight, whose promises then cancel
    // their futures while the rest of this block is still intact.
    QNetworkAccessManager manager;
};

HttpRequester::HttpRequester(const QString& clientApp, QObject* parent)
    : QObject(parent),
      d(std::make_unique<Private>())
{
    LOG_DEBUG;
    d->clientApp = clientApp;
}

HttpRequester::~HttpRequester()
{
    LOG_DEBUG;
}

std::unique_ptr<HttpRequest> HttpRequester::create(const QString& url)
{
    LOG_DEBUG;
    HttpRequestData data;
    data.url = url;
    data.clientApp = d->clientApp;
    return std::make_unique<HttpRequest>(this, std::move(data));
}

std::chrono::milliseconds HttpRequester::transferTimeout() const
{
    return d->transferTimeout;
}

void HttpRequester::setTransferTimeout(std::chrono::milliseconds timeout)
{
    // Never "no time-out": a request that can hang forever keeps its caller's work in flight forever.
    d->transferTimeout = timeout.count() > 0 ? timeout : defaultTransferTimeout;
}

QFuture<HttpRequest::Result> HttpRequester::request(const HttpRequestData& data)
{
    LOG_DEBUG;

    if (data.body && !data.body->isObject() && !data.body->isArray()) {
        // A scalar body has no JSON document form; sending "{}" instead would lose the caller's data.
        HttpRequest::ErrorDescription error{HttpRequest::TransportError, 0,
                                            QStringLiteral("The request body must be a JSON object or array")};
        LOG_WARN << "Request finished with error: " << error;
        UtilsQt::Promise<HttpRequest::Result> promise;
        promise.finish(std::unexpected(std::move(error)));
        return promise.future();
    }

    const QNetworkRequest networkRequest = data.toNetworkRequest();
    QNetworkReply* reply = nullptr;
    if (data.body) {
        const QJsonDocument document = data.body->isArray() ? QJsonDocument(data.body->toArray())
                                                            : QJsonDocument(data.body->toObject());
        reply = d->manager.post(networkRequest, document.toJson(QJsonDocument::Compact));
    } else {
        reply = d->manager.get(networkRequest);
    }

    // The promise lives as long as the connection below, i.e. as long as the reply. A reply destroyed
    // before it finished (the manager went away) takes the promise along, which cancels the future.
    auto promise = std::make_shared<UtilsQt::Promise<HttpRequest::Result>>();
    auto timedOut = std::make_shared<bool>(false);

    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        if (reply->isFinished())
            return;
        *timedOut = true;
        reply->abort(); // finishes the reply synchronously with a network error
    });
    timer->start(d->transferTimeout);

    connect(reply, &QNetworkReply::finished, this, [this, data, reply, promise, timedOut, timer] {
        timer->stop();
        if (!promise->isCanceled())
            handleReply(data, reply, *timedOut, *promise);
        promise->cancel(); // no-op when handled; otherwise the future must not stay open
        reply->deleteLater();
    });

    return promise->future();
}

void HttpRequester::handleReply(const HttpRequestData& data, QNetworkReply* reply, bool timedOut,
                                UtilsQt::Promise<HttpRequest::Result>& promise)
{
    LOG_DEBUG;

    const QNetworkReply::NetworkError networkError = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool hasStatus = statusAttribute.isValid();
    const unsigned int status = hasStatus ? statusAttribute.toUInt() : 0;
    const QByteArray raw = reply->isOpen() ? reply->readAll() : QByteArray(); // an aborted reply is closed

    // Redirects (and any other status outside 2xx) finish without a network error, because the manager
    // does not follow them; they still mean the service did not take the request.
    const bool unexpectedStatus = hasStatus && (status < 200 || status > 299);

    if (networkError != QNetworkReply::NoError || unexpectedStatus) {
        QString message = reply->errorString();
        if (timedOut)
            message = QStringLiteral("Transfer timed out after %1 ms").arg(d->transferTimeout.count());
        else if (networkError == QNetworkReply::NoError)
            message = QStringLiteral("Unexpected HTTP status %1").arg(status);
        // A time-out is a transport failure even when the status line already arrived and the body stalled.
        HttpRequest::ErrorDescription error{
            hasStatus && !timedOut ? HttpRequest::BadStatusCode : HttpRequest::TransportError, status, message};
        LOG_WARN << "Request finished with error: " << error;
        LOG_DEBUG << "Data sent in this request: " << data.body;
        LOG_DEBUG << "Data recevied in this response (raw): " << printableBody(raw).constData();
        promise.finish(std::unexpected(std::move(error)));
        return;
    }

    QJsonDocument document;
    if (!raw.isEmpty()) {
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(raw, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            HttpRequest::ErrorDescription error{HttpRequest::InvalidResponse, status, parseError.errorString()};
            LOG_WARN << "Request finished with error: " << error;
            LOG_DEBUG << "Data received in this response (raw): " << printableBody(raw).constData();
            promise.finish(std::unexpected(std::move(error)));
            return;
        }
    }

    const QJsonValue value = document.isNull()     ? QJsonValue()
                             : document.isObject() ? QJsonValue(document.object())
                                                   : QJsonValue(document.array());

    if (data.validator) {
        if (const auto failure = data.validator->validate(value)) {
            HttpRequest::ErrorDescription error{
                HttpRequest::InvalidResponse, status,
                QStringLiteral("Error at '%1': %2").arg(failure->location, failure->message)};
            LOG_WARN << "Request finished with error: " << error;
            LOG_DEBUG << "Data received in this response: " << value;
            promise.finish(std::unexpected(std::move(error)));
            return;
        }
    }

    LOG_INFO << "Request to " << data.url << " finished successfully";
    promise.finish(value);
}

QByteArray HttpRequester::printableBody(const QByteArray& raw)
{
    const auto printable = [](unsigned char c) {
        return c < 255 && (std::isprint(c) || std::isspace(c));
    };

    QByteArray out;
    out.reserve(raw.size());
    int i = 0;
    while (i < raw.size()) {
        int end = i;
        if (printable(static_cast<unsigned char>(raw[i]))) {
            while (end < raw.size() && printable(static_cast<unsigned char>(raw[end])))
                ++end;
            out.append(raw.constData() + i, end - i);
        } else {
            while (end < raw.size() && !printable(static_cast<unsigned char>(raw[end])))
                ++end;
            out.append('[');
            out.append(raw.mid(i, end - i).toHex(' ').toUpper());
            out.append(']');
        }
        i = end;
    }
    return out;
}
