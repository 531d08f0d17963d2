#pragma once

#include <HttpRequester/HttpRequest.h>
#include <HttpRequester/HttpRequestData.h>

#include <Singleton/Singleton.h>

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace UtilsQt { template<typename T> class Promise; }

// Asynchronous client for JSON services. Lives on, and is used from, one thread (the GUI thread);
// nothing blocks. Every outcome arrives through the returned future; nothing throws to the caller.
class HttpRequester : public QObject, public Singleton<HttpRequester>
{
    Q_OBJECT
public:
    // A request that has not completed after this long fails as a transport error, so that callers
    // waiting on it (the analytics queue keeps its events in flight until then) can retry.
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30000};

    explicit HttpRequester(const QString& clientApp, QObject* parent = nullptr);
    ~HttpRequester() override;

    std::unique_ptr<HttpRequest> create(const QString& url);
    QFuture<HttpRequest::Result> request(const HttpRequestData& data);

    std::chrono::milliseconds transferTimeout() const;
    void setTransferTimeout(std::chrono::milliseconds timeout); // for later requests; <= 0: the default

    // Raw body for the log: printable runs as they are, every other run as "[0A FF 00]".
    static QByteArray printableBody(const QByteArray& raw);

private:
    void handleReply(const HttpRequestData& data, QNetworkReply* reply, bool timedOut,
                     UtilsQt::Promise<HttpRequest::Result>& promise);

    struct Private;
    std::unique_ptr<Private> d;
};
