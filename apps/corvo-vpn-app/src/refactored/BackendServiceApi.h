#pragma once

#include "refactored/BackendInterface.h"

#include <memory>

class CountryNameProvider;
class ServiceApiReplicaProvider;

// BackendInterface over the VPN service. Forwards the published replica's values and changes, and hides
// replica swaps (service lost, back, re-acquired) from QML: across a swap exactly the values that differ
// are announced, measured against what QML was last told.
class BackendServiceApi : public BackendInterface
{
    Q_OBJECT

public:
    BackendServiceApi(CountryNameProvider& countryNames, ServiceApiReplicaProvider& provider);
    ~BackendServiceApi() override;

    bool isInitialized() const override;
    bool isUpToDate() const override;
    VCT::VpnStatus vpnStatus() const override;
    QString targetLocation() const override;
    void setTargetLocation(const QString& location) override;

private:
    void onAvailabilityAboutToBeChanged();
    void onAvailabilityChanged();
    void attachPublished();
    // Emit the change signal and remember the value as the one QML now has.
    void announceIsInitialized(bool value);
    void announceIsUpToDate(bool value);
    void announceVpnStatus(const VCT::VpnStatus& value);
    void announceTargetLocation(const QString& value);

    struct Private;
    std::unique_ptr<Private> d;
};
