#pragma once

#include <Singleton/Singleton.h>

#include <QObject>

#include <memory>

class ServiceApiReplicaProvider;

// The machine settings the settings menu shows and toggles: whether the program starts with the system,
// whether the VPN service starts automatically and whether it runs. While tracking is on they are polled
// every 1500 ms. Writing a property only asks for the change (the program's start entry through the VPN
// service, the service through the service control manager or elevated PowerShell); the property itself
// follows the machine at the next poll, so it never shows a change that did not happen.
class StartupManager : public QObject, public SingletonGlobal<StartupManager>
{
    Q_OBJECT
    Q_PROPERTY(bool activeEnvTracking READ activeEnvTracking WRITE setActiveEnvTracking NOTIFY
                   activeEnvTrackingChanged)
    Q_PROPERTY(bool appAutoStartEnabled READ appAutoStartEnabled WRITE setAppAutoStartEnabled NOTIFY
                   appAutoStartEnabledChanged)
    Q_PROPERTY(bool serviceAutoStartEnabled READ serviceAutoStartEnabled WRITE setServiceAutoStartEnabled NOTIFY
                   serviceAutoStartEnabledChanged)
    Q_PROPERTY(bool serviceIsRunning READ serviceIsRunning WRITE setServiceIsRunning NOTIFY serviceIsRunningChanged)

public:
    static constexpr int pollIntervalMs = 1500;

    explicit StartupManager(ServiceApiReplicaProvider& serviceApiProvider, QObject* parent = nullptr);
    ~StartupManager() override;

    // Registers the one instance (which must exist) as the QML singleton "StartupManager" of module
    // corvo 1.0; the engine never owns it.
    static void registerTypes();

    bool activeEnvTracking() const;
    bool appAutoStartEnabled() const;
    bool serviceAutoStartEnabled() const;
    bool serviceIsRunning() const;

    void setActiveEnvTracking(bool active);
    void setAppAutoStartEnabled(bool enabled);
    void setServiceAutoStartEnabled(bool enabled);
    void setServiceIsRunning(bool running);

signals:
    void activeEnvTrackingChanged(bool activeEnvTracking);
    void appAutoStartEnabledChanged(bool appAutoStartEnabled);
    void serviceAutoStartEnabledChanged(bool serviceAutoStartEnabled);
    void serviceIsRunningChanged(bool serviceIsRunning);

private:
    void refresh(bool notify);

    struct Private;
    std::unique_ptr<Private> d;
};
