#include "refactored/BackendServiceApi.h"

#include <ALog/ALog.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>

#include <optional>

ALOG_MODULE("BackendServiceApi");

struct BackendServiceApi::Private
{
    explicit Private(ServiceApiReplicaProvider& p) : provider(p) {}

    ServiceApiReplicaProvider& provider;

    // Facade values taken just before the provider swaps its objects.
    struct Snapshot
    {
        std::optional<bool> isInitialized;
        std::optional<bool> isUpToDate;
        std::optional<VCT::VpnStatus> vpnStatus;
        std::optional<QString> targetLocation;
    } availabilitySnapshot;
};

BackendServiceApi::BackendServiceApi(CountryNameProvider& countryNames, ServiceApiReplicaProvider& provider)
    : BackendInterface(countryNames)
{
    LOG_DEBUG;
    d = std::make_unique<Private>(provider);
    connect(&provider, &ServiceApiReplicaProvider::aboutToBeChanged, this,
            &BackendServiceApi::onAvailabilityAboutToBeChanged);
    connect(&provider, &ServiceApiReplicaProvider::changed, this, &BackendServiceApi::onAvailabilityChanged);
    if (provider.sa())
        attachPublished();
}

BackendServiceApi::~BackendServiceApi()
{
    LOG_DEBUG << "~BackendServiceApi";
    d.reset();
}

bool BackendServiceApi::isInitialized() const
{
    const ServiceApiReplicaWrapper* sa = d->provider.sa();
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

    auto& snapshot = d->availabilitySnapshot;
    snapshot.isInitialized = isInitialized();
    snapshot.isUpToDate = isUpToDate();
    snapshot.vpnStatus = vpnStatus();
    snapshot.targetLocation = targetLocation();

    if (sa) {
        disconnect(sa, nullptr, this, nullptr);
        // Let go of the model replica before the provider may destroy it.
        setBaseLocationsListModel(nullptr);
    }
}

void BackendServiceApi::onAvailabilityChanged()
{
    LOG_DEBUG << "onAvailabilityChanged. New: " << d->provider.sa();
    if (d->provider.sa())
        attachPublished();

    const auto& snapshot = d->availabilitySnapshot;
    if (const bool now = isInitialized(); now != snapshot.isInitialized)
        emit isInitializedChanged(now);
    if (const bool now = isUpToDate(); now != snapshot.isUpToDate)
        emit isUpToDateChanged(now);
    if (const VCT::VpnStatus now = vpnStatus(); now != snapshot.vpnStatus)
        emit vpnStatusChanged(now);
    if (const QString now = targetLocation(); now != snapshot.targetLocation)
        emit targetLocationChanged(now);
}

void BackendServiceApi::attachPublished()
{
    ServiceApiReplicaWrapper* sa = d->provider.sa();
    connect(sa, &ServiceApiReplicaWrapper::saIsInitializedChanged, this, &BackendInterface::isInitializedChanged);
    connect(sa, &ServiceApiReplicaWrapper::saIsUpToDateChanged, this, &BackendInterface::isUpToDateChanged);
    connect(sa, &ServiceApiReplicaWrapper::saVpnStatusChanged, this, &BackendInterface::vpnStatusChanged);
    connect(sa, &ServiceApiReplicaWrapper::saTargetLocationChanged, this, &BackendInterface::targetLocationChanged);
    setBaseLocationsListModel(d->provider.saLocationsListModel());
}
