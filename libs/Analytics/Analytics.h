#pragma once

#include <Singleton/Singleton.h>

#include <QObject>

#include <memory>

class AbstractEvent;
class HttpRequester;
class Settings;

// Reliable delivery of usage events: every event is queued by destination URL, persisted in the settings
// store, sent in batches by a periodic pass and removed only once the service accepted it. Failed or
// cancelled requests put their events back for the next pass; there is no retry limit.
class Analytics : public QObject, public SingletonGlobal<Analytics>
{
    Q_OBJECT
public:
    Analytics(Settings* settings, HttpRequester* requester, int environment, int processingIntervalMs,
              int batchSize, QObject* parent = nullptr);
    ~Analytics() override;

    void send(const std::shared_ptr<AbstractEvent>& event);

    // State for diagnostics and tests.
    int queuedCount() const;     // events not yet confirmed by the service (queued or in flight)
    bool isProcessing() const;   // whether the periodic pass is running

private:
    void processEvents();
    void cleanup();
    void save();
    void load();
    void sheduleProcessing();
    void sheduleSave();

    struct Private;
    std::unique_ptr<Private> d;
};
