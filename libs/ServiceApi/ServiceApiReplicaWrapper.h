/*
 * Declares the wrapper that the provider publishes as sa. Its properties mirror the replica's four
 * read-only ones; only saTargetLocation is writable, and that goes through the push slot.
 */
#pragma once

#include <ServiceApi/VCT.h>

#include <QObject>
#include <QString>

#include <memory>

class ServiceApiReplica;

// Owns one replica of the VPN service's ServiceApi, logs every read, change and call, and forwards them.
// Calls are fire-and-forget: results come back only as property changes.
class ServiceApiReplicaWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool saIsInitialized READ saIsInitialized NOTIFY saIsInitializedChanged)
    Q_PROPERTY(bool saIsUpToDate READ saIsUpToDate NOTIFY saIsUpToDateChanged)
    Q_PROPERTY(VCT::VpnStatus saVpnStatus READ saVpnStatus NOTIFY saVpnStatusChanged)
    Q_PROPERTY(QString saTargetLocation READ saTargetLocation WRITE setSaTargetLocation NOTIFY
                   saTargetLocationChanged)

public:
    // Takes sole ownership and forwards the replica's signals before returning.
    explicit ServiceApiReplicaWrapper(std::unique_ptr<ServiceApiReplica> replica);
    ~ServiceApiReplicaWrapper() override;

    // Non-owning; the pointer is valid only while this wrapper lives.
    ServiceApiReplica* replica() const;

    bool saIsInitialized() const;
    bool saIsUpToDate() const;
    VCT::VpnStatus saVpnStatus() const;
    QString saTargetLocation() const;

    void setSaTargetLocation(const QString& location);
    void saEnableAutostart(const QString& appName, const QString& appPath);
    void saDisableAutostart(const QString& appName);

signals:
    // Each signal carries the value exactly as the replica reported it.
    void saIsInitializedChanged(bool isInitialized);
    void saIsUpToDateChanged(bool isUpToDate);
    void saVpnStatusChanged(VCT::VpnStatus vpnStatus);
    void saTargetLocationChanged(QString targetLocation);

private:
    void forwardReplicaSignals();

    // Destroyed with the wrapper, which also drops the forwarding connections.
    std::unique_ptr<ServiceApiReplica> m_replica;
};
