#pragma once

#include <HttpRequester/JsonValidator.h>

#include <QJsonValue>
#include <QNetworkRequest>
#include <QString>

#include <memory>
#include <optional>

// Everything needed to send one JSON request.
struct HttpRequestData
{
    QString url;                                      // absolute, parsed tolerantly
    std::optional<QString> clientApp;                 // "X-Client-App" header when present
    QString bearerToken;                              // "Authorization: Bearer <token>" when not empty
    std::optional<QJsonValue> body;                   // object or array; present means POST
    std::shared_ptr<const JsonValidator> validator;   // checks a successfully parsed reply; may be null

    QNetworkRequest toNetworkRequest() const;
};
