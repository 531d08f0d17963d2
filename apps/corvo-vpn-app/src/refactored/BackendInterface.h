#pragma once

#include <ServiceApi/VCT.h>
#include <Singleton/Singleton.h>

#include <QAbstractItemModel>
#include <QObject>
#include <QString>

#include <memory>

class CountryNameProvider;

// The one object through which QML sees the VPN: status, readiness, the target location and three
// location models (all, search results, recently used). The models are built once here; their content
// follows the service's location model that the implementation hands over.
class BackendInterface : public QObject, public SingletonGlobal<BackendInterface>
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* allLocationsModel READ allLocationsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* searchLocationsModel READ searchLocationsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* recentLocationsModel READ recentLocationsModel CONSTANT)
    Q_PROPERTY(QString locationsSearchFilter READ locationsSearchFilter WRITE setLocationsSearchFilter NOTIFY
                   locationsSearchFilterChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY isInitializedChanged)
    Q_PROPERTY(bool isUpToDate READ isUpToDate NOTIFY isUpToDateChanged)
    Q_PROPERTY(VCT::VpnStatus vpnStatus READ vpnStatus NOTIFY vpnStatusChanged)
    Q_PROPERTY(QString targetLocation READ targetLocation WRITE setTargetLocation NOTIFY targetLocationChanged)

public:
    explicit BackendInterface(const CountryNameProvider& countryNames, QObject* parent = nullptr);
    ~BackendInterface() override;

    // Registers the recorded instance as the QML singleton "BackendInterface" (module corvo 1.0).
    static void registerTypes();

    QAbstractItemModel* allLocationsModel() const;
    QAbstractItemModel* searchLocationsModel() const;
    QAbstractItemModel* recentLocationsModel() const;

    QString locationsSearchFilter() const;
    void setLocationsSearchFilter(const QString& text);

    // The loading screen's "try again" calls this. The service offers no way to clear its error state, so
    // the request is only logged; the next target location replaces the error anyway. It exists so that
    // the call does not fail in QML.
    Q_INVOKABLE void resetErrorState();

    // Attaches the service's location model to the three models, or detaches it (null).
    void setBaseLocationsListModel(QAbstractItemModel* model);

    // Answered by the implementation; in this order in the virtual table.
    virtual bool isInitialized() const = 0;
    virtual bool isUpToDate() const = 0;
    virtual VCT::VpnStatus vpnStatus() const = 0;
    virtual QString targetLocation() const = 0;
    virtual void setTargetLocation(const QString& location) = 0;

signals:
    void isInitializedChanged(bool isInitialized);
    void isUpToDateChanged(bool isUpToDate);
    void vpnStatusChanged(VCT::VpnStatus vpnStatus);
    void targetLocationChanged(QString targetLocation);
    void locationsSearchFilterChanged(QString locationsSearchFilter);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
