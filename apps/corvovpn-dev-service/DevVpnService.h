#pragma once

#include "AutostartRequests.h"
#include "DevServiceOptions.h"
#include "LocationsListModel.h"
#include "UsageStore.h"

#include <ServiceApi/rep_ServiceApi_source.h>

#include <QElapsedTimer>
#include <QRemoteObjectHost>
#include <QTimer>

#include <functional>

// The development service's state machine behind the ServiceApi source: readiness, the location list
// (optionally late, in batches or empty) and simulated connections with a public address from the
// documentation ranges and an advancing duration.
class DevVpnService : public ServiceApiSimpleSource
{
    Q_OBJECT

public:
    explicit DevVpnService(DevServiceOptions options, QObject* parent = nullptr);
    ~DevVpnService() override;

    // Listens on 127.0.0.1 at the configured port and starts the simulated start-up. False (with the
    // reason) when the port cannot be used.
    bool start(QString& error);

    const LocationsListModel& locations() const { return m_locations; }

    void pushSaTargetLocation(QString iso) override;
    void saEnableAutostart(QString appName, QString appPath) override;
    void saDisableAutostart(QString appName) override;

private:
    void initialize();
    void publishLocations();
    void connectTo(const Location& location);
    void markConnected(const Location& location);
    void publishAddress(const Location& location);
    void disconnectNow();
    void updateDuration();
    // Runs f after ms unless another request came in meanwhile.
    void later(int ms, std::function<void()> f);

    DevServiceOptions m_options;
    UsageStore m_usage;
    LocationsListModel m_locations;
    AutostartRequests m_autostart;
    QRemoteObjectHost m_host;
    QTimer m_durationTimer;
    QElapsedTimer m_connectedSince;
    quint64 m_generation = 0;
};
