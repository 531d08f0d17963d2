/*
 * Holds one request's data until send() passes it to the requester, and renders an
 * ErrorDescription for the log.
 */
#include <HttpRequester/HttpRequest.h>
#include <HttpRequester/HttpRequester.h>

#include <ALog/ALog.h>

#include <QMetaEnum>

#include <algorithm>
#include <utility>

ALOG_MODULE("HttpRequest");

HttpRequest::HttpRequest(HttpRequester* requester, HttpRequestData data)
    : m_requester(requester),
      m_data(std::move(data))
{ }

void HttpRequest::setBody(const QJsonObject& body)
{
    m_data.body = QJsonValue(body);
}

void HttpRequest::setBody(const QJsonArray& body)
{
    m_data.body = QJsonValue(body);
}

QFuture<HttpRequest::Result> HttpRequest::send()
{
    m_sent = true;
    return m_requester->request(m_data);
}

ALog::Record& operator<<(ALog::Record& record, const HttpRequest::ErrorDescription& error)
{
    const auto code = static_cast<int>(error.errorCode);
    // valueToKey returns null for any int that is not one of the enum's values, for example 7.
    // That code is then logged as "out-of-range", and the record's severity is raised to at least
    // 3.
    const char* key = QMetaEnum::fromType<HttpRequest::ErrorCode>().valueToKey(code);
    if (!key) {
        key = "out-of-range";
        record.severity = std::max(record.severity, 3);
    }
    // Fixed text goes in raw, so the rendering reads the same inside pairs and containers, which quote
    // every streamed string.
    record.append("ErrorDescription(errorCode: ErrorCode(");
    // The code, status and message are streamed so that they get the record's own formatting,
    // while the surrounding text is appended raw.
    record << code;
    record.append(", ");
    record.append(key);
    record.append("), httpStatusCode: ");
    record << error.httpStatusCode;
    record.append(", message: ");
    record << error.message;
    record.append(")");
    return record;
}
