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
#include <optional>

// The development service's state machine behind the ServiceApi source: readiness, the location list
// (optionally late, in batches or empty), simulated connections with a public address from the
// documentation ranges and an advancing duration, and the user's own public address while disconnected.
// The scenario operations below let a person or a test drive it into every state the real service
// reports (see ServiceControl for their command form).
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
    // The address the user has without a tunnel (country from the options).
    const Location& home() const { return m_home; }

    void pushSaTargetLocation(QString iso) override;
    void saEnableAutostart(QString appName, QString appPath) override;
    void saDisableAutostart(QString appName) override;

    // Scenario operations. Each one cancels whatever step of a connection was still to come.
    void setReady(bool ready);
    void setUpToDate(bool upToDate);
    // Ends any connection and reports the code the way the service does when it arises: Disconnected,
    // no target, the user's own address known. NoError only clears a reported error.
    void reportError(VCT::Error::Code code);
    // The next connection attempt shows Connecting and then fails with the code.
    void failNextConnection(VCT::Error::Code code);
    // Connection lost and restored: Reconnecting, then Connected again. False when not connected.
    bool reconnect();
    // Connection lost for good, no request involved: Disconnected. False when already disconnected.
    bool dropConnection();
    int removeLocations(const QStringList& isos);
    void resetLocations();
    void replaceLocations(const QVector<Location>& locations);
    // One line: readiness, up-to-date, state, target, locked location, error, address and row count.
    QString describe() const;

private:
    void initialize();
    void publishLocations();
    void connectTo(const Location& location);
    void failConnection(VCT::Error::Code code);
    void markConnected(const Location& location);
    void publishAddress(const Location& location);
    void disconnectNow();
    void publishHomeAddress();
    void updateDuration();
    // Runs f after ms unless another request came in meanwhile.
    void later(int ms, std::function<void()> f);
    void cancelPendingSteps();

    DevServiceOptions m_options;
    Location m_home;
    UsageStore m_usage;
    LocationsListModel m_locations;
    AutostartRequests m_autostart;
    QRemoteObjectHost m_host;
    QTimer m_durationTimer;
    QElapsedTimer m_connectedSince;
    quint64 m_generation = 0;
    std::optional<VCT::Error::Code> m_failNext;
};
