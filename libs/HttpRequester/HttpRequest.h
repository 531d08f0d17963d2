#pragma once

#include <HttpRequester/HttpRequestData.h>

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <expected>

namespace ALog { class Record; }

class HttpRequester;

// A request under construction. Created by HttpRequester::create(), owned by its caller.
class HttpRequest
{
    Q_GADGET
public:
    // Fixed underlying type: any int is a valid value then, so an unknown code is logged as out of range
    // instead of being undefined.
    enum ErrorCode : int {
        TransportError = 0,   // no HTTP status: refused, unreachable, TLS failure, time-out
        BadStatusCode = 1,    // an HTTP status outside 2xx came back (404, 500, an unfollowed redirect, ...)
        InvalidResponse = 2,  // success status, but the body is not acceptable JSON
    };
    Q_ENUM(ErrorCode)

    struct ErrorDescription
    {
        ErrorCode errorCode = TransportError;
        unsigned int httpStatusCode = 0; // 0 when the reply carried no HTTP status
        QString message;

        bool operator==(const ErrorDescription&) const = default;
    };

    using Result = std::expected<QJsonValue, ErrorDescription>;

    HttpRequest(HttpRequester* requester, HttpRequestData data);

    void setBody(const QJsonObject& body);
    void setBody(const QJsonArray& body);

    QFuture<Result> send();

    const HttpRequestData& data() const { return m_data; }
    bool isSent() const { return m_sent; }

private:
    HttpRequester* m_requester;
    HttpRequestData m_data;
    bool m_sent = false;
};

// "ErrorDescription(errorCode: ErrorCode(1, BadStatusCode), httpStatusCode: 500, message: "...")"
ALog::Record& operator<<(ALog::Record& record, const HttpRequest::ErrorDescription& error);
