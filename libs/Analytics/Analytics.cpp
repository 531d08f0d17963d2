#include <Analytics/Analytics.h>

#include <Analytics/AbstractEvents/AbstractEvent.h>
#include <Analytics/QueueCodec.h>

#include <ALog/ALog.h>
#include <HttpRequester/HttpRequester.h>
#include <Settings/Settings.h>

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonValue>
#include <QTimer>

#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

ALOG_MODULE("Analytics");

using RequestFuture = QFuture<HttpRequest::Result>;

// "QFuture(not started)", "QFuture(running)", "QFuture(canceled)" or
// "QFuture(finished: std::expected(...))" / "QFuture(finished: std::unexpected(...))".
static ALog::Record& operator<<(ALog::Record& record, const RequestFuture& future)
{
    if (future.isCanceled()) {
        record.append("QFuture(canceled)");
    } else if (!future.isStarted()) {
        record.append("QFuture(not started)");
    } else if (!future.isFinished() || future.resultCount() == 0) {
        record.append("QFuture(running)");
    } else if (const HttpRequest::Result& result = future.result(); result) {
        record.append("QFuture(finished: std::expected(");
        record << *result;
        record.append("))");
    } else {
        record.severity = std::max(record.severity, 3);
        record.append("QFuture(finished: std::unexpected(");
        record << result.error();
        record.append("))");
    }
    return record;
}

namespace {

struct EventData
{
    QJsonValue eventData;
    // Shared by every event of one request; empty while the event waits to be sent.
    std::shared_ptr<RequestFuture> sharedFuture;

    friend ALog::Record& operator<<(ALog::Record& record, const EventData& data)
    {
        record.append("EventData(eventData: ");
        record << data.eventData;
        record.append(", sharedFuture: std::shared_ptr(");
        if (data.sharedFuture)
            record << *data.sharedFuture;
        else
            record.append("nullptr");
        record.append("))");
        return record;
    }
};

// Events by destination URL; events of one URL keep the order in which they were sent.
using Queue = std::multimap<QString, EventData>;

bool succeeded(const RequestFuture& future)
{
    return future.isFinished() && future.resultCount() > 0 && future.result().has_value();
}

bool failed(const RequestFuture& future)
{
    return future.isFinished() && future.resultCount() > 0 && !future.result().has_value();
}

} // namespace

namespace {

// What is persisted of a queue entry: the payload, never the future.
QByteArray encodeQueue(const Queue& queue)
{
    AnalyticsQueueCodec::Entries entries;
    for (const auto& [url, event] : queue)
        entries.emplace_hint(entries.end(), url, event.eventData);
    return AnalyticsQueueCodec::encode(entries);
}

// Throws on damaged bytes; builds a fresh queue, so nothing half-read ever reaches the caller.
Queue decodeQueue(const QByteArray& bytes)
{
    Queue queue;
    for (const auto& [url, payload] : AnalyticsQueueCodec::decode(bytes))
        queue.emplace_hint(queue.end(), url, EventData{payload, nullptr});
    return queue;
}

} // namespace

// A destination whose deliveries fail: how long it waits since its last failure, and until when.
struct Backoff
{
    std::chrono::milliseconds delay{0};
    std::chrono::steady_clock::time_point nextAttempt;
};

struct Analytics::Private
{
    Settings* settings = nullptr;
    HttpRequester* requester = nullptr;
    int environment = 0;
    int batchSize = 30;
    std::chrono::milliseconds processingInterval{1000};
    Queue queue;
    QTimer processingTimer;
    QTimer saveTimer;
    Sender sender;
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    std::map<QString, Backoff> backoff;
};

Analytics::Analytics(Settings* settings, HttpRequester* requester, int environment, int processingIntervalMs,
                     int batchSize, QObject* parent)
    : QObject(parent),
      d(std::make_unique<Private>())
{
    LOG_DEBUG;
    d->settings = settings;
    d->requester = requester;
    d->environment = environment;
    d->batchSize = std::max(batchSize, 1);
    d->processingInterval = std::chrono::milliseconds(processingIntervalMs);
    if (requester) {
        d->sender = [requester](const QString& url, const QJsonArray& body) {
            auto request = requester->create(url);
            request->setBody(body);
            return request->send();
        };
    }

    d->processingTimer.setSingleShot(false);
    d->processingTimer.setInterval(d->processingInterval);
    connect(&d->processingTimer, &QTimer::timeout, this, &Analytics::processEvents);

    d->saveTimer.setSingleShot(true);
    d->saveTimer.setInterval(1000);
    connect(&d->saveTimer, &QTimer::timeout, this, &Analytics::save);

    load();
    d->processingTimer.start();
}

Analytics::~Analytics()
{
    LOG_DEBUG;
    save();
}

void Analytics::send(const std::shared_ptr<AbstractEvent>& event)
{
    LOG_DEBUG;
    if (!event) {
        LOG_WARN << "Ignoring an empty event.";
        return;
    }
    d->queue.emplace(event->url(d->environment), EventData{event->toJson(), nullptr});
    sheduleProcessing();
    sheduleSave();
}

void Analytics::setSender(Sender sender)
{
    d->sender = std::move(sender);
}

void Analytics::setClock(Clock clock)
{
    d->clock = std::move(clock);
}

int Analytics::queuedCount() const
{
    return static_cast<int>(d->queue.size());
}

bool Analytics::isProcessing() const
{
    return d->processingTimer.isActive();
}

std::chrono::milliseconds Analytics::passInterval() const
{
    return d->processingTimer.intervalAsDuration();
}

std::chrono::milliseconds Analytics::retryDelay(const QString& url) const
{
    const auto it = d->backoff.find(url);
    return it == d->backoff.end() ? std::chrono::milliseconds(0) : it->second.delay;
}

// A new event is looked at within one tick, even while the timer waits out a long back-off.
void Analytics::sheduleProcessing()
{
    LOG_DEBUG;
    if (!d->processingTimer.isActive() || d->processingTimer.intervalAsDuration() > d->processingInterval)
        d->processingTimer.start(d->processingInterval);
}

bool Analytics::isWaiting(const QString& url) const
{
    const auto it = d->backoff.find(url);
    return it != d->backoff.end() && d->clock() < it->second.nextAttempt;
}

// Ticks at the normal interval while anything can be sent now. Otherwise the timer sleeps: until the
// earliest back-off ends, or, with everything else in flight, until a request finishes (its watcher asks
// for the next pass) - a request to an unreachable collector can take its whole transfer time-out, and
// the program should not wake up every tick meanwhile.
void Analytics::sheduleNextPass()
{
    bool sendableNow = false;
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const auto& [url, event] : d->queue) {
        if (event.sharedFuture)
            continue;
        if (!isWaiting(url)) {
            sendableNow = true;
            break;
        }
        const auto due = d->backoff.at(url).nextAttempt;
        if (!earliest || due < *earliest)
            earliest = due;
    }
    if (!sendableNow && !earliest) {
        d->processingTimer.stop();
        return;
    }
    std::chrono::milliseconds wait = d->processingInterval;
    if (!sendableNow)
        wait = std::max(wait, std::chrono::ceil<std::chrono::milliseconds>(*earliest - d->clock()));
    if (!d->processingTimer.isActive() || d->processingTimer.intervalAsDuration() != wait)
        d->processingTimer.start(wait);
}

// The pass after a request ends looks at its outcome within one tick.
void Analytics::watchRequest(const RequestFuture& future)
{
    auto* watcher = new QFutureWatcher<HttpRequest::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        sheduleProcessing();
    });
    watcher->setFuture(future);
}

void Analytics::noteFailure(const QString& url, int eventCount, const HttpRequest::ErrorDescription& error)
{
    Backoff& backoff = d->backoff[url];
    backoff.delay = backoff.delay.count() == 0 ? firstRetryDelay : std::min(backoff.delay * 2, longestRetryDelay);
    backoff.nextAttempt = d->clock() + backoff.delay;
    LOG_WARN << "Delivery to " << url << " failed, keeping " << eventCount
             << (eventCount == 1 ? " event" : " events") << ", next attempt in " << int(backoff.delay.count() / 1000)
             << " s: " << error;
}

void Analytics::noteSuccess(const QString& url)
{
    if (d->backoff.erase(url))
        LOG_INFO << "Delivery to " << url << " works again.";
}

void Analytics::sheduleSave()
{
    LOG_DEBUG;
    if (!d->saveTimer.isActive())
        d->saveTimer.start();
}

void Analytics::processEvents()
{
    LOG_DEBUG;
    cleanup();
    if (!d->sender) {
        LOG_WARN << "No HTTP requester: events stay queued.";
        return;
    }

    for (auto it = d->queue.begin(); it != d->queue.end();) {
        const QString url = it->first;
        const auto urlEnd = d->queue.upper_bound(url);
        if (isWaiting(url)) {
            it = urlEnd;
            continue;
        }

        // Events in flight neither count toward the batch nor go again: only waiting ones are picked.
        std::vector<EventData*> batch;
        for (; it != urlEnd && static_cast<int>(batch.size()) < d->batchSize; ++it)
            if (!it->second.sharedFuture)
                batch.push_back(&it->second);
        it = urlEnd;
        if (batch.empty())
            continue;

        LOG_DEBUG << "Sending " << batch.size() << (batch.size() == 1 ? " event to " : " events to ") << url;
        QJsonArray body;
        for (const EventData* event : batch)
            body.append(event->eventData);

        const auto future = std::make_shared<RequestFuture>(d->sender(url, body));
        for (EventData* event : batch)
            event->sharedFuture = future;
        watchRequest(*future);
    }

    sheduleNextPass();
}

void Analytics::cleanup()
{
    LOG_DEBUG;

    // Outcomes per request: one failed request is one back-off step and one log record, however many
    // events it carried and however often it is retried.
    struct FailedRequest
    {
        QString url;
        int eventCount = 0;
        HttpRequest::ErrorDescription error;
    };
    std::map<const RequestFuture*, FailedRequest> failedRequests;
    std::set<QString> succeededUrls;
    for (auto& entry : d->queue) {
        const auto& future = entry.second.sharedFuture;
        if (!future)
            continue;
        if (!future->isFinished() && !future->isCanceled())
            continue; // in flight
        if (succeeded(*future)) {
            succeededUrls.insert(entry.first);
            continue; // removed below
        }
        if (failed(*future)) {
            FailedRequest& request = failedRequests[future.get()];
            if (request.eventCount++ == 0) {
                request.url = entry.first;
                request.error = future->result().error();
            }
        }
        if (future->isCanceled())
            LOG_VERB << "Rescheduling canceled event for later: " << entry;
        entry.second.sharedFuture.reset();
    }

    for (auto it = d->queue.begin(); it != d->queue.end();) {
        if (it->second.sharedFuture && it->second.sharedFuture->isFinished()) {
            LOG_VERB << "Removing successfully sent event from queue: " << *it;
            it = d->queue.erase(it);
        } else {
            ++it;
        }
    }

    // Several failed requests of one destination seen in one pass are one step.
    std::map<QString, FailedRequest> failedUrls;
    for (const auto& [future, request] : failedRequests) {
        auto [it, inserted] = failedUrls.try_emplace(request.url, request);
        if (!inserted)
            it->second.eventCount += request.eventCount;
    }
    for (const QString& url : succeededUrls)
        noteSuccess(url);
    for (const auto& [url, request] : failedUrls)
        noteFailure(url, request.eventCount, request.error);
}

void Analytics::save()
{
    LOG_DEBUG;
    cleanup();
    if (!d->settings) {
        LOG_WARN << "No settings store: the analytics queue is not persisted.";
        return;
    }
    d->settings->set(Settings::Field::Analytics, encodeQueue(d->queue));
}

void Analytics::load()
{
    LOG_DEBUG;
    if (!d->settings)
        return;
    const std::optional<QByteArray> stored = d->settings->get(Settings::Field::Analytics);
    if (!stored) {
        LOG_INFO << "No settings found (first start?)";
        return;
    }
    try {
        d->queue = decodeQueue(*stored);
    } catch (const std::exception& e) {
        LOG_WARN << "Failed to load Analytics cache. Possible reasons: corrupted data or wrong version";
        LOG_WARN << "Exception: " << e.what();
    }
}
