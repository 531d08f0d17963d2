/*
 * Builds the QNetworkRequest for one request's data: optional X-Client-App, bearer and JSON
 * content-type headers. It logs the method, which depends only on whether a body is present.
 */
#include <HttpRequester/HttpRequestData.h>

#include <ALog/ALog.h>

#include <QUrl>

#include <string>

ALOG_MODULE("HttpRequestData");

QNetworkRequest HttpRequestData::toNetworkRequest() const
{
    // Only the token's presence goes into the log; the client-app value is logged in full.
    std::string details = body ? "'POST'" : "'GET'";
    if (!bearerToken.isEmpty())
        details += ", bearer present";
    if (clientApp)
        details += ", X-Client-App present: '" + clientApp->toStdString() + "'";
    LOG_DEBUG << "URL: " << url << ", method: " << details.c_str();
    LOG_VERB << "Body: " << body;

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (clientApp)
        request.setRawHeader("X-Client-App", clientApp->toUtf8());
    if (!bearerToken.isEmpty())
        request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(bearerToken).toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}
