#pragma once

#include <HttpRequester/HttpRequest.h>
#include <Singleton/Singleton.h>

#include <QFuture>
#include <QJsonArray>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class AbstractEvent;
class HttpRequester;
class Settings;

// Reliable delivery of usage events: every event is queued by destination URL, persisted in the settings
// store, sent in batches by a periodic pass and removed only once the service accepted it. Failed or
// cancelled requests put their events back; there is no retry limit.
//
// A destination whose deliveries fail is backed off: its next attempt waits 1 s, then twice as long after
// every further failure up to 5 minutes, and one success ends the back-off. Without it every client would
// hit a collector that is down once a second, and log each attempt. Other destinations keep the normal
// tick; events sent to a destination that backs off wait with the others and are never dropped.
class Analytics : public QObject, public SingletonGlobal<Analytics>
{
    Q_OBJECT
public:
    Analytics(Settings* settings, HttpRequester* requester, int environment, int processingIntervalMs,
              int batchSize, QObject* parent = nullptr);
    ~Analytics() override;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sender = std::function<QFuture<HttpRequest::Result>(const QString& url, const QJsonArray& body)>;

    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds longestRetryDelay{5 * 60 * 1000};

    void send(const std::shared_ptr<AbstractEvent>& event);

    // One delivery pass, as the timer runs it.
    void processEvents();

    // Transport and time source; by default the HTTP requester and the steady clock. Tests replace them
    // to drive failures and back-off without waiting.
    void setSender(Sender sender);
    void setClock(Clock clock);

    // State for diagnostics and tests.
    int queuedCount() const;     // events not yet confirmed by the service (queued or in flight)
    bool isProcessing() const;   // whether the periodic pass is running
    std::chrono::milliseconds passInterval() const; // the pass timer's current interval
    // How long url waits after its last failure; zero while its deliveries succeed.
    std::chrono::milliseconds retryDelay(const QString& url) const;

private:
    void cleanup();
    void noteFailure(const QString& url, int eventCount, const HttpRequest::ErrorDescription& error);
    void noteSuccess(const QString& url);
    bool isWaiting(const QString& url) const;
    void sheduleNextPass();
    void watchRequest(const QFuture<HttpRequest::Result>& future);
    void save();
    void load();
    void sheduleProcessing();
    void sheduleSave();

    struct Private;
    std::unique_ptr<Private> d;
};
