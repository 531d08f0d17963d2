#include <ServiceApi/ServiceApiReplicaProvider.h>

#include <ServiceApi/CAT.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>
#include <ServiceApi/rep_ServiceApi_replica.h>

#include <ALog/ALog.h>

#include <QAbstractItemModelReplica>
#include <QList>
#include <QRemoteObjectNode>
#include <QTimer>

ALOG_MODULE("ServiceApiReplicaProvider");

namespace {
constexpr int recoveryIntervalMs = 3000;
const char* const locationsModelName = "LocationsListModel";
} // namespace

// Member order is destruction order in reverse: timer, pointers, node, connections.
struct ServiceApiReplicaProvider::Private
{
    QList<QMetaObject::Connection> connections;
    QRemoteObjectNode node;
    std::shared_ptr<ServiceApiReplicaWrapper> publishedWrapper;
    std::shared_ptr<QAbstractItemModel> publishedModel;
    std::shared_ptr<ServiceApiReplicaWrapper> currentWrapper;
    std::shared_ptr<QAbstractItemModelReplica> currentModel;
    QTimer recoveryTimer;
};

QUrl ServiceApiReplicaProvider::defaultNodeUrl()
{
    static const QUrl url(QStringLiteral("tcp://127.0.0.1:19206"));
    return url;
}

ServiceApiReplicaProvider::ServiceApiReplicaProvider(const QUrl& nodeUrl, QObject* parent)
    : QObject(parent)
{
    LOG_DEBUG;
    // The model replica decodes "lastUsageTime" values as soon as data arrives; without the stream
    // operators it could not, so they must not depend on the order of start-up registrations.
    CAT::registerTypes();
    d = std::make_unique<Private>();
    connect(&d->recoveryTimer, &QTimer::timeout, this, &ServiceApiReplicaProvider::tryRecover);
    d->recoveryTimer.setSingleShot(true);
    d->recoveryTimer.setInterval(recoveryIntervalMs);
    d->node.connectToNode(nodeUrl);
    reinitialize();
}

ServiceApiReplicaProvider::~ServiceApiReplicaProvider()
{
    LOG_DEBUG << "~ServiceApiReplicaProvider";
    // Nothing observes the teardown: no signals from here on, and no slot of ours runs on a half-destroyed state.
    blockSignals(true);
    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
    d->recoveryTimer.stop();
    d.reset();
}

ServiceApiReplicaWrapper* ServiceApiReplicaProvider::sa() const
{
    return d->publishedWrapper.get();
}

QAbstractItemModel* ServiceApiReplicaProvider::saLocationsListModel() const
{
    return d->publishedModel.get();
}

void ServiceApiReplicaProvider::reinitialize()
{
    LOG_DEBUG;
    publish(nullptr, nullptr);

    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
    d->connections.clear();
    d->currentWrapper.reset();
    d->currentModel.reset();

    std::unique_ptr<ServiceApiReplica> replica(d->node.acquire<ServiceApiReplica>());
    ServiceApiReplica* rawReplica = replica.get();
    d->currentWrapper = std::make_shared<ServiceApiReplicaWrapper>(std::move(replica));
    d->currentModel.reset(d->node.acquireModel(QString::fromLatin1(locationsModelName),
                                               QtRemoteObjects::PrefetchData, {}));

    QAbstractItemModelReplica* model = d->currentModel.get();
    d->connections << connect(rawReplica, &QRemoteObjectReplica::stateChanged, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);
    d->connections << connect(d->currentWrapper.get(), &ServiceApiReplicaWrapper::saIsInitializedChanged, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);
    d->connections << connect(model, &QAbstractItemModelReplica::initialized, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);
    d->connections << connect(model, &QAbstractItemModel::rowsInserted, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);
    d->connections << connect(model, &QAbstractItemModel::rowsRemoved, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);
    d->connections << connect(model, &QAbstractItemModel::modelReset, this,
                              &ServiceApiReplicaProvider::onSomethingChanged);

    onSomethingChanged();
}

void ServiceApiReplicaProvider::onSomethingChanged()
{
    LOG_DEBUG;
    QAbstractItemModelReplica* model = d->currentModel.get();
    ServiceApiReplicaWrapper* wrapper = d->currentWrapper.get();
    const bool replicaValid = wrapper->replica()->isReplicaValid();
    const bool serviceInitialized = wrapper->saIsInitialized();
    const bool modelInitialized = model->isInitialized();
    const int rows = model->rowCount();
    LOG_VERB << "isReplicaValid: " << replicaValid;
    LOG_VERB << "saIsInitialized: " << serviceInitialized;
    LOG_VERB << "saLocationsListModel isInitialized: " << modelInitialized;
    LOG_VERB << "saLocationsListModel rowCount: " << rows;

    if (modelInitialized && rows == 0 && !d->recoveryTimer.isActive())
        d->recoveryTimer.start();

    const bool ready = replicaValid && serviceInitialized;
    if (modelInitialized && rows > 0 && ready)
        publish(d->currentWrapper, d->currentModel);
    else
        publish(nullptr, nullptr);
}

void ServiceApiReplicaProvider::publish(const std::shared_ptr<ServiceApiReplicaWrapper>& wrapper,
                                        const std::shared_ptr<QAbstractItemModel>& model)
{
    if (wrapper == d->publishedWrapper && model == d->publishedModel)
        return;
    emit aboutToBeChanged();
    d->publishedWrapper = wrapper;
    d->publishedModel = model;
    emit changed();
}

void ServiceApiReplicaProvider::tryRecover()
{
    QAbstractItemModelReplica* model = d->currentModel.get();
    if (!model->isInitialized() || model->rowCount() != 0)
        return;
    LOG_WARN << "LocationsListModel is suspiciously still empty. Trying to recover...";
    reinitialize();
}
