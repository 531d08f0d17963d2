#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QUrl>

#include <memory>

class QAbstractSocket;
class ServiceApiReplicaWrapper;

// Keeps the client's view of the VPN service: connects the node, acquires the ServiceApi replica and the
// "LocationsListModel" model, and publishes both only while the service is usable (replica valid,
// saIsInitialized, model initialised with rows). Every change of the published pair is bracketed by
// aboutToBeChanged() and changed(); published pointers stay valid until the next aboutToBeChanged()
// has been handled.
//
// A link that is broken or stuck (the node reports an error, the replica stays invalid, or received bytes
// sit unread because the node waits for the rest of a frame that never comes, as after garbage on the
// port) is rebuilt from a new node, as after a lost service: Qt's node keeps its frame state across its
// own reconnects, so a bad frame size would otherwise shut the service out for good.
class ServiceApiReplicaProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ServiceApiReplicaWrapper* sa READ sa NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* saLocationsListModel READ saLocationsListModel NOTIFY changed)

public:
    static QUrl defaultNodeUrl();

    explicit ServiceApiReplicaProvider(const QUrl& nodeUrl = defaultNodeUrl(), QObject* parent = nullptr);
    ~ServiceApiReplicaProvider() override;

    ServiceApiReplicaWrapper* sa() const;
    QAbstractItemModel* saLocationsListModel() const;

signals:
    void aboutToBeChanged();
    void changed();

private:
    void releaseReplicas();
    void reinitialize();
    void rebuildLink();
    void checkLink();
    void checkLinkEvery(int intervalMs);
    void watchTransport(QAbstractSocket* socket);
    void onTransportRead();
    void onSomethingChanged();
    void tryRecover();
    void publish(const std::shared_ptr<ServiceApiReplicaWrapper>& wrapper,
                 const std::shared_ptr<QAbstractItemModel>& model);

    struct Private;
    std::unique_ptr<Private> d;
};
