/*
 * Serves BackendInterface from the replica provider's current replica, giving defaults while there
 * is none. While a replica is present, its change signals go straight to the announce methods,
 * which record the value and signal QML. Before a swap, the old replica is disconnected and its
 * model detached. After the swap, the new replica is attached, and only the values that differ
 * from the recorded ones are signalled.
 */
#include "refactored/BackendServiceApi.h"

#include <ALog/ALog.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>

ALOG_MODULE("BackendServiceApi");

struct BackendServiceApi::Private
{
    explicit Private(ServiceApiReplicaProvider& p) : provider(p) {}

    ServiceApiReplicaProvider& provider;

    // The values QML was last told (read at construction, then every change signal). A swap is compared
    // against these rather than against the replica just before it: the change that made the provider
    // withdraw its objects (readiness taken back) is already in the replica by then, and its forward is
    // cut off with the withdrawal, so QML would never hear of it.
    struct Announced
    {
        bool isInitialized = false;
        bool isUpToDate = false;
        VCT::VpnStatus vpnStatus;
        QString targetLocation;
    } announced;
};

BackendServiceApi::BackendServiceApi(CountryNameProvider& countryNames, ServiceApiReplicaProvider& provider)
    : BackendInterface(countryNames)
{
    LOG_DEBUG;
    d = std::make_unique<Private>(provider);
    connect(&provider, &ServiceApiReplicaProvider::aboutToBeChanged, this,
            &BackendServiceApi::onAvailabilityAboutToBeChanged);
    connect(&provider, &ServiceApiReplicaProvider::changed, this, &BackendServiceApi::onAvailabilityChanged);
    // Without a replica now, attaching waits for the provider's changed signal.
    if (provider.sa())
        attachPublished();
    // Recorded after attaching, so the baseline equals what QML reads first; with no replica it is
    // false, false, a default status and an empty string.
    d->announced = {isInitialized(), isUpToDate(), vpnStatus(), targetLocation()};
}

BackendServiceApi::~BackendServiceApi()
{
    LOG_DEBUG << "~BackendServiceApi";
    d.reset();
}

bool BackendServiceApi::isInitialized() const
{
    const ServiceApiReplicaWrapper* sa = d->provider.sa();
    // No replica reads as not initialized; the other getters fall back to their default values in
    // the same way.
    return sa ? sa->saIsInitialized() : false;
}

bool BackendServiceApi::isUpToDate() const
{
    const ServiceApiReplicaWrapper* sa = d->provider.sa();
    return sa ? sa->saIsUpToDate() : false;
}

VCT::VpnStatus BackendServiceApi::vpnStatus() const
{
    const ServiceApiReplicaWrapper* sa = d->provider.sa();
    return sa ? sa->saVpnStatus() : VCT::VpnStatus();
}

QString BackendServiceApi::targetLocation() const
{
    const ServiceApiReplicaWrapper* sa = d->provider.sa();
    return sa ? sa->saTargetLocation() : QString();
}

void BackendServiceApi::setTargetLocation(const QString& location)
{
    LOG_DEBUG << "setTargetLocation: " << location;
    ServiceApiReplicaWrapper* sa = d->provider.sa();
    // Without a replica the request is dropped: no value changes and no signal follows.
    if (!sa) {
        LOG_ERROR << "Failed to set target location! ServiceApi replica is not available!";
        return;
    }
    sa->setSaTargetLocation(location);
}

void BackendServiceApi::onAvailabilityAboutToBeChanged()
{
    ServiceApiReplicaWrapper* sa = d->provider.sa();
    LOG_DEBUG << "onAvailabilityAboutToBeChanged. Current: " << sa;
    if (sa) {
        // Drops every connection from the old replica to this object, so the four forwards end and
        // a later attach to the same replica does not double them.
        disconnect(sa, nullptr, this, nullptr);
        // Let go of the model replica before the provider may destroy it.
        setBaseLocationsListModel(nullptr);
    }
}

void BackendServiceApi::onAvailabilityChanged()
{
    LOG_DEBUG << "onAvailabilityChanged. New: " << d->provider.sa();
    // changed can report no replica; then nothing is attached and the values fall back to the
    // defaults.
    if (d->provider.sa())
        attachPublished();

    const auto& announced = d->announced;
    // Example: the recorded isInitialized is true and the replica is withdrawn, so now is false
    // and false is announced; a new replica with the recorded values emits nothing.
    if (const bool now = isInitialized(); now != announced.isInitialized)
        announceIsInitialized(now);
    if (const bool now = isUpToDate(); now != announced.isUpToDate)
        announceIsUpToDate(now);
    if (const VCT::VpnStatus now = vpnStatus(); now != announced.vpnStatus)
        announceVpnStatus(now);
    if (const QString now = targetLocation(); now != announced.targetLocation)
        announceTargetLocation(now);
}

void BackendServiceApi::announceIsInitialized(bool value)
{
    // Also the slot for the replica's own signal, so every value QML hears is recorded.
    d->announced.isInitialized = value;
    emit isInitializedChanged(value);
}

void BackendServiceApi::announceIsUpToDate(bool value)
{
    d->announced.isUpToDate = value;
    emit isUpToDateChanged(value);
}

void BackendServiceApi::announceVpnStatus(const VCT::VpnStatus& value)
{
    d->announced.vpnStatus = value;
    emit vpnStatusChanged(value);
}

void BackendServiceApi::announceTargetLocation(const QString& value)
{
    d->announced.targetLocation = value;
    emit targetLocationChanged(value);
}

void BackendServiceApi::attachPublished()
{
    ServiceApiReplicaWrapper* sa = d->provider.sa();
    // Connected without a check: callers reach here only when sa() is not null.
    connect(sa, &ServiceApiReplicaWrapper::saIsInitializedChanged, this, &BackendServiceApi::announceIsInitialized);
    connect(sa, &ServiceApiReplicaWrapper::saIsUpToDateChanged, this, &BackendServiceApi::announceIsUpToDate);
    connect(sa, &ServiceApiReplicaWrapper::saVpnStatusChanged, this, &BackendServiceApi::announceVpnStatus);
    connect(sa, &ServiceApiReplicaWrapper::saTargetLocationChanged, this, &BackendServiceApi::announceTargetLocation);
    // A null model from the provider detaches, as in onAvailabilityAboutToBeChanged.
    setBaseLocationsListModel(d->provider.saLocationsListModel());
}
