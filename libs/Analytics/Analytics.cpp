#include <Analytics/Analytics.h>

#include <Analytics/AbstractEvents/AbstractEvent.h>

#include <ALog/ALog.h>
#include <HttpRequester/HttpRequester.h>
#include <Settings/Settings.h>

#include <QFuture>
#include <QJsonArray>
#include <QJsonValue>
#include <QTimer>

#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include <algorithm>
#include <map>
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
struct PersistedEvent
{
    QJsonValue eventData;

    auto ssTuple() const { return std::tie(eventData); }
    auto ssTuple() { return std::tie(eventData); }
};

using PersistedQueue = std::multimap<QString, PersistedEvent>;

QByteArray encodeQueue(const Queue& queue)
{
    PersistedQueue persisted;
    for (const auto& [url, event] : queue)
        persisted.emplace_hint(persisted.end(), url, PersistedEvent{event.eventData});
    SuitableStruct::Buffer buffer;
    SuitableStruct::BufferWriter(buffer).write(persisted);
    return buffer.toQByteArray();
}

// Throws on damaged bytes; builds a fresh queue, so nothing half-read ever reaches the caller.
Queue decodeQueue(const QByteArray& bytes)
{
    SuitableStruct::BufferReader reader(bytes);
    const auto persisted = reader.read<PersistedQueue>();
    if (!reader.atEnd())
        throw std::runtime_error("Trailing bytes after the analytics queue");
    Queue queue;
    for (const auto& [url, event] : persisted)
        queue.emplace_hint(queue.end(), url, EventData{event.eventData, nullptr});
    return queue;
}

} // namespace

struct Analytics::Private
{
    Settings* settings = nullptr;
    HttpRequester* requester = nullptr;
    int environment = 0;
    int batchSize = 30;
    Queue queue;
    QTimer processingTimer;
    QTimer saveTimer;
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

    d->processingTimer.setSingleShot(false);
    d->processingTimer.setInterval(processingIntervalMs);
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

int Analytics::queuedCount() const
{
    return static_cast<int>(d->queue.size());
}

bool Analytics::isProcessing() const
{
    return d->processingTimer.isActive();
}

void Analytics::sheduleProcessing()
{
    LOG_DEBUG;
    if (!d->processingTimer.isActive())
        d->processingTimer.start();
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
    if (!d->requester) {
        LOG_WARN << "No HTTP requester: events stay queued.";
        return;
    }

    for (auto it = d->queue.begin(); it != d->queue.end();) {
        const QString url = it->first;
        const auto urlEnd = d->queue.upper_bound(url);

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

        auto request = d->requester->create(url);
        request->setBody(body);
        const auto future = std::make_shared<RequestFuture>(request->send());
        for (EventData* event : batch)
            event->sharedFuture = future;
    }

    if (d->queue.empty())
        d->processingTimer.stop();
}

void Analytics::cleanup()
{
    LOG_DEBUG;

    for (auto& entry : d->queue) {
        const auto& future = entry.second.sharedFuture;
        if (!future)
            continue;
        if (!future->isFinished() && !future->isCanceled())
            continue; // in flight
        if (succeeded(*future))
            continue; // removed below
        if (failed(*future))
            LOG_WARN << "Rescheduling failed event: " << entry;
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
