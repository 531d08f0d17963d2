/*
 * Wraps a replica it takes ownership of. The constructor connects each of the replica's four
 * change signals to a lambda that logs the new value and emits the wrapper's own signal with it,
 * so listeners connect to the wrapper alone. Getters read the replica's cached value and log it,
 * except saVpnStatus. The three calls pass straight to the replica's remote slots.
 */
#include <ServiceApi/ServiceApiReplicaWrapper.h>

#include <ServiceApi/rep_ServiceApi_replica.h>

#include <ALog/ALog.h>

ALOG_MODULE("ServiceApiReplicaWrapper");

// The replica must not be null: forwarding connects to it at once, and every getter dereferences
// it unchecked.
ServiceApiReplicaWrapper::ServiceApiReplicaWrapper(std::unique_ptr<ServiceApiReplica> replica)
    : m_replica(std::move(replica))
{
    LOG_DEBUG;
    forwardReplicaSignals();
}

ServiceApiReplicaWrapper::~ServiceApiReplicaWrapper()
{
    LOG_DEBUG << "~ServiceApiReplicaWrapper";
}

ServiceApiReplica* ServiceApiReplicaWrapper::replica() const
{
    return m_replica.get();
}

void ServiceApiReplicaWrapper::forwardReplicaSignals()
{
    ServiceApiReplica* r = m_replica.get();
    // The wrapper is the context object, so these connections end when it is destroyed; its
    // replica is destroyed with it.
    connect(r, &ServiceApiReplica::saIsInitializedChanged, this, [this](bool v) {
        LOG_DEBUG << "Signal: " << "&ServiceApiReplica::saIsInitializedChanged" << "(" << v << ")";
        emit saIsInitializedChanged(v);
    });
    connect(r, &ServiceApiReplica::saIsUpToDateChanged, this, [this](bool v) {
        LOG_DEBUG << "Signal: " << "&ServiceApiReplica::saIsUpToDateChanged" << "(" << v << ")";
        emit saIsUpToDateChanged(v);
    });
    connect(r, &ServiceApiReplica::saVpnStatusChanged, this, [this](VCT::VpnStatus v) {
        LOG_DEBUG << "Signal: " << "&ServiceApiReplica::saVpnStatusChanged" << "(" << v << ")";
        emit saVpnStatusChanged(v);
    });
    connect(r, &ServiceApiReplica::saTargetLocationChanged, this, [this](QString v) {
        LOG_DEBUG << "Signal: " << "&ServiceApiReplica::saTargetLocationChanged" << "(" << v << ")";
        emit saTargetLocationChanged(v);
    });
}

bool ServiceApiReplicaWrapper::saIsInitialized() const
{
    const bool value = m_replica->saIsInitialized();
    LOG_DEBUG << "saIsInitialized() -> " << value;
    return value;
}

bool ServiceApiReplicaWrapper::saIsUpToDate() const
{
    const bool value = m_replica->saIsUpToDate();
    LOG_DEBUG << "saIsUpToDate() -> " << value;
    return value;
}

VCT::VpnStatus ServiceApiReplicaWrapper::saVpnStatus() const
{
    // Returned without a log line; status changes are still logged when the forwarded signal
    // fires.
    return m_replica->saVpnStatus();
}

QString ServiceApiReplicaWrapper::saTargetLocation() const
{
    const QString value = m_replica->saTargetLocation();
    LOG_DEBUG << "saTargetLocation() -> " << value;
    return value;
}

// The generated slots look their remote method index up once and send without awaiting a reply.
void ServiceApiReplicaWrapper::setSaTargetLocation(const QString& location)
{
    LOG_DEBUG << "setSaTargetLocation(" << location << ")";
    // The push slot asks the source to set the value, so saTargetLocation() keeps its old value
    // until the change comes back as saTargetLocationChanged.
    m_replica->pushSaTargetLocation(location);
}

void ServiceApiReplicaWrapper::saEnableAutostart(const QString& appName, const QString& appPath)
{
    LOG_DEBUG << "saEnableAutostart(" << appName << ", " << appPath << ")";
    m_replica->saEnableAutostart(appName, appPath);
}

void ServiceApiReplicaWrapper::saDisableAutostart(const QString& appName)
{
    LOG_DEBUG << "saDisableAutostart(" << appName << ")";
    m_replica->saDisableAutostart(appName);
}
