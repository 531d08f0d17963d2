#include <ServiceApi/ServiceApiReplicaProvider.h>

#include <ServiceApi/CAT.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>
#include <ServiceApi/rep_ServiceApi_replica.h>

#include <ALog/ALog.h>

#include <QAbstractItemModelReplica>
#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QRemoteObjectNode>
#include <QTimer>

ALOG_MODULE("ServiceApiReplicaProvider");

namespace {
constexpr int recoveryIntervalMs = 3000;
const char* const locationsModelName = "LocationsListModel";
// How often the link is looked at, and how long it may stay without a valid replica or with a frame
// that makes no progress. A real service answers within milliseconds on the loopback. While the link
// works (valid replica, nothing left unread) it is not looked at at all, so that a program idling in the
// tray does not wake up for it: an error, an invalid replica or bytes left unread after the node read
// what it could bring the checks back at once.
constexpr int linkCheckIntervalMs = 1000;
constexpr qint64 stuckLinkMs = 5000;
} // namespace

// Member order is destruction order in reverse: timers, pointers, node, connections.
struct ServiceApiReplicaProvider::Private
{
    QUrl nodeUrl;
    QList<QMetaObject::Connection> connections;
    std::unique_ptr<QRemoteObjectNode> node;
    std::shared_ptr<ServiceApiReplicaWrapper> publishedWrapper;
    std::shared_ptr<QAbstractItemModel> publishedModel;
    std::shared_ptr<ServiceApiReplicaWrapper> currentWrapper;
    std::shared_ptr<QAbstractItemModelReplica> currentModel;
    QTimer recoveryTimer;
    QTimer linkTimer;
    QElapsedTimer sinceLinkWorked;   // restarted whenever the replica is valid and no frame is pending
    qint64 pendingBytes = 0;         // unread in the node's transport at the last check
    bool linkBroken = false;         // the node reported an error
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
    d->nodeUrl = nodeUrl;
    connect(&d->recoveryTimer, &QTimer::timeout, this, &ServiceApiReplicaProvider::tryRecover);
    d->recoveryTimer.setSingleShot(true);
    d->recoveryTimer.setInterval(recoveryIntervalMs);
    connect(&d->linkTimer, &QTimer::timeout, this, &ServiceApiReplicaProvider::checkLink);
    rebuildLink();
}

ServiceApiReplicaProvider::~ServiceApiReplicaProvider()
{
    LOG_DEBUG << "~ServiceApiReplicaProvider";
    // Nothing observes the teardown: no signals from here on, and no slot of ours runs on a half-destroyed state.
    blockSignals(true);
    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
    d->recoveryTimer.stop();
    d->linkTimer.stop();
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

void ServiceApiReplicaProvider::releaseReplicas()
{
    publish(nullptr, nullptr);
    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
    d->connections.clear();
    d->currentWrapper.reset();
    d->currentModel.reset();
}

void ServiceApiReplicaProvider::reinitialize()
{
    LOG_DEBUG;
    releaseReplicas();

    std::unique_ptr<ServiceApiReplica> replica(d->node->acquire<ServiceApiReplica>());
    ServiceApiReplica* rawReplica = replica.get();
    d->currentWrapper = std::make_shared<ServiceApiReplicaWrapper>(std::move(replica));
    d->currentModel.reset(d->node->acquireModel(QString::fromLatin1(locationsModelName),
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
    if (!replicaValid)
        checkLinkEvery(linkCheckIntervalMs);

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

// Replicas go first: they belong to the node that is replaced.
void ServiceApiReplicaProvider::rebuildLink()
{
    LOG_DEBUG;
    releaseReplicas();
    d->node = std::make_unique<QRemoteObjectNode>();
    // Rebuilt by the next check: never from inside the node's own signal, and never faster than the checks
    // even when every new node fails at once.
    connect(d->node.get(), &QRemoteObjectNode::error, this, [this](QRemoteObjectNode::ErrorCode code) {
        LOG_WARN << "Service link error " << static_cast<int>(code);
        d->linkBroken = true;
        checkLinkEvery(linkCheckIntervalMs);
    });
    d->linkBroken = false;
    checkLinkEvery(linkCheckIntervalMs);
    d->sinceLinkWorked.start();
    d->pendingBytes = 0;
    d->node->connectToNode(d->nodeUrl);
    reinitialize();
}

// The node's transport is a socket among its children. Bytes left unread there mean the node waits for
// the rest of a frame; if that amount does not change for the whole time-out, the frame never completes.
void ServiceApiReplicaProvider::checkLink()
{
    qint64 pending = 0;
    for (QAbstractSocket* socket : d->node->findChildren<QAbstractSocket*>()) {
        pending += socket->bytesAvailable();
        watchTransport(socket);
    }

    const bool replicaValid = d->currentWrapper && d->currentWrapper->replica()->isReplicaValid();
    const bool working = replicaValid && pending == 0;
    if (working || pending != d->pendingBytes)
        d->sinceLinkWorked.start();
    d->pendingBytes = pending;

    if (!d->linkBroken && d->sinceLinkWorked.elapsed() < stuckLinkMs) {
        if (working)
            d->linkTimer.stop();
        else
            checkLinkEvery(linkCheckIntervalMs);
        return;
    }
    if (d->linkBroken)
        LOG_WARN << "Service link broken, rebuilding the link";
    else if (pending > 0)
        LOG_WARN << "Service link stuck with " << pending << " unread bytes, rebuilding the link";
    else
        LOG_DEBUG << "No valid service replica, rebuilding the link";
    rebuildLink();
}

// Connected after the node's own reader (the socket is found only once the node made it), so this runs
// when the node has taken every whole frame: what is left is the start of a frame still to come.
void ServiceApiReplicaProvider::watchTransport(QAbstractSocket* socket)
{
    connect(socket, &QIODevice::readyRead, this, &ServiceApiReplicaProvider::onTransportRead, Qt::UniqueConnection);
}

void ServiceApiReplicaProvider::onTransportRead()
{
    const auto* socket = qobject_cast<const QAbstractSocket*>(sender());
    if (socket && socket->bytesAvailable() > 0)
        checkLinkEvery(linkCheckIntervalMs);
}

// Restarts the checks only when the interval changes, so that frequent calls do not postpone them.
void ServiceApiReplicaProvider::checkLinkEvery(int intervalMs)
{
    if (!d->linkTimer.isActive() || d->linkTimer.interval() != intervalMs)
        d->linkTimer.start(intervalMs);
}

void ServiceApiReplicaProvider::tryRecover()
{
    QAbstractItemModelReplica* model = d->currentModel.get();
    if (!model->isInitialized() || model->rowCount() != 0)
        return;
    LOG_WARN << "LocationsListModel is suspiciously still empty. Trying to recover...";
    reinitialize();
}
