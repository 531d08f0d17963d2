#include "SingleApplicationPrivate.h"

#include "BlockName.h"
#include "InstanceBlock.h"
#include "ProcessIdentity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>

using namespace SingleApp;

namespace {

constexpr int BlockSize = sizeof(InstanceBlock);
constexpr qint64 InconsistentBlockLimitMs = 5000;

// Upper bounds for what a peer may announce, so that a bogus header cannot make the primary buffer
// without end. A real init frame is 55 bytes; the program itself never sends message frames.
constexpr quint64 MaxInitFrameLength = 1024;
constexpr quint64 MaxMessageFrameLength = 16 * 1024 * 1024;

// 8 to 17 ms: spreads out processes that start at the same moment.
void randomPause()
{
    const quint64 r = QRandomGenerator::global()->generate();
    QThread::msleep(static_cast<unsigned long>(8 + ((r * 10) >> 32)));
}

int remainingTime(int timeout, const QElapsedTimer& timer)
{
    return static_cast<int>(qMax<qint64>(0, timeout - timer.elapsed()));
}

void logErrorText(const QString& text)
{
    qDebug("%s", qUtf8Printable(text));
}

} // namespace

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication* owner, SingleApplication::GuardMode mode,
                                                   const QString& extraData)
    : m_owner(owner)
    , m_mode(mode)
{
    if (!extraData.isEmpty())
        m_userDataList.append(extraData);
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    const bool attached = m_memory && m_memory->isAttached();
    const bool locked = attached && m_lock->lock();

    m_socket.reset();
    if (m_server) {
        // Peers still connected go with the server; none of their signals may reach a half-destroyed guard.
        for (auto it = m_connections.keyBegin(); it != m_connections.keyEnd(); ++it)
            (*it)->disconnect(this);
        m_server->close();
        m_server.reset();
    }
    m_connections.clear();

    if (m_isPrimary) {
        if (locked)
            block()->clearPrimary();
        else if (attached)
            qWarning("SingleApplication: Unable to lock memory to release the primary role.");
    }

    // Detached under the lock: the last one out removes the block, and no newcomer may attach meanwhile.
    m_memory.reset();
    if (locked)
        m_lock->unlock();
}

SingleApplicationPrivate::Role SingleApplicationPrivate::start(bool secondaryAllowed, int timeout)
{
    deriveBlockName();
    randomPause();

    if (!openBlock() || !waitForConsistentBlock())
        return Role::Aborted;

    if (!primaryIsAlive()) {
        becomePrimary();
        unlockAfterRole("SingleApplication: Unable to unlock memory after primary start.");
        return Role::Primary;
    }

    if (secondaryAllowed) {
        becomeSecondary();
        if (m_mode.testFlag(SingleApplication::NotifySecondary))
            announceToPrimary(timeout, StartKind::SecondaryStart);
        unlockAfterRole("SingleApplication: Unable to unlock memory after secondary start.");
        return Role::Secondary;
    }

    // Unlocked first, so that the primary is never blocked by a newcomer that is waiting for it.
    unlockAfterRole("SingleApplication: Unable to unlock memory at end of execution.");
    announceToPrimary(timeout, StartKind::NewStart);
    return Role::Refused;
}

void SingleApplicationPrivate::deriveBlockName()
{
    BlockNameInputs inputs;
    inputs.applicationName = QCoreApplication::applicationName();
    inputs.organizationName = QCoreApplication::organizationName();
    inputs.organizationDomain = QCoreApplication::organizationDomain();
    inputs.userData = m_userDataList;
    inputs.applicationVersion = QCoreApplication::applicationVersion();
    inputs.executablePath = QCoreApplication::applicationFilePath();
    inputs.includeVersion = !m_mode.testFlag(SingleApplication::IgnoreAppVersion);
    inputs.includePath = !m_mode.testFlag(SingleApplication::IgnoreAppPath);
    inputs.includeUser = m_mode.testFlag(SingleApplication::UserScope);
    if (inputs.includeUser)
        inputs.userName = currentUserName();

    m_blockName = SingleApp::deriveBlockName(inputs);
}

bool SingleApplicationPrivate::openBlock()
{
    m_memory = std::make_unique<QSharedMemory>();
    m_lock = std::make_unique<BlockLock>(*m_memory, m_blockName);

    if (!m_lock->lockForSetup()) {
        qCritical("SingleApplication: Unable to create block.");
        logAbort(m_lock->errorCode(), m_lock->errorString());
        return false;
    }

    if (m_memory->create(BlockSize, QSharedMemory::ReadWrite)) {
        if (!m_lock->lock()) {
            qCritical("SingleApplication: Unable to lock memory block after create.");
            logAbort(m_lock->errorCode(), m_lock->errorString());
            return false;
        }
        block()->reset();
        return true;
    }

    if (m_memory->error() != QSharedMemory::AlreadyExists) {
        qCritical("SingleApplication: Unable to create block.");
        logAbort(m_memory->error(), m_memory->errorString());
        return false;
    }
    if (!m_memory->attach(QSharedMemory::ReadWrite)) {
        qCritical("SingleApplication: Unable to attach to shared memory block.");
        logAbort(m_memory->error(), m_memory->errorString());
        return false;
    }
    if (!m_lock->lock()) {
        qCritical("SingleApplication: Unable to lock memory block after attach.");
        logAbort(m_lock->errorCode(), m_lock->errorString());
        return false;
    }
    return true;
}

bool SingleApplicationPrivate::waitForConsistentBlock()
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (block()->isConsistent())
            return true;

        if (timer.elapsed() > InconsistentBlockLimitMs) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            block()->reset();
        }

        if (!m_lock->unlock()) {
            qDebug("SingleApplication: Unable to unlock memory for random wait.");
            logErrorText(m_lock->errorString());
        }
        randomPause();
        if (!m_lock->lock()) {
            qCritical("SingleApplication: Unable to lock memory after random wait.");
            logAbort(m_lock->errorCode(), m_lock->errorString());
            return false;
        }
    }
}

bool SingleApplicationPrivate::primaryIsAlive() const
{
    const InstanceBlock* current = block();
    if (current->primaryRunning == 0)
        return false;

    // System V shared memory outlives a killed primary; without this check every later start would
    // announce itself to nobody and exit, for as long as the machine runs.
    const qint64 processId = current->primaryProcessId;
    if (processId != QCoreApplication::applicationPid() && processIsRunning(processId))
        return true;

    qWarning("SingleApplication: The primary instance (process %lld) has ended without releasing the block. "
             "Taking over as primary instance.",
             static_cast<long long>(processId));
    return false;
}

void SingleApplicationPrivate::becomePrimary()
{
    block()->setPrimary(QCoreApplication::applicationPid(), currentUserName().toUtf8());
    m_instanceIndex = 0;
    m_isPrimary = true;

    QLocalServer::removeServer(m_blockName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(m_mode.testFlag(SingleApplication::UserScope) ? QLocalServer::UserAccessOption
                                                                             : QLocalServer::WorldAccessOption);
    if (!m_server->listen(m_blockName))
        qWarning("SingleApplication: Unable to listen for other instances: %s", qUtf8Printable(m_server->errorString()));
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
}

void SingleApplicationPrivate::becomeSecondary()
{
    m_instanceIndex = block()->addSecondary();
}

void SingleApplicationPrivate::unlockAfterRole(const char* failureText)
{
    if (!m_lock->unlock()) {
        qDebug("%s", failureText);
        logErrorText(m_lock->errorString());
    }
}

void SingleApplicationPrivate::logAbort(int errorCode, const QString& errorText) const
{
    qCritical("SingleApplication: %d %s", errorCode, qUtf8Printable(errorText));
}

InstanceBlock* SingleApplicationPrivate::block() const
{
    return static_cast<InstanceBlock*>(m_memory->data());
}

// ---- client side -------------------------------------------------------------------------------------

bool SingleApplicationPrivate::announceToPrimary(int timeout, StartKind kind)
{
    QElapsedTimer timer;
    timer.start();

    if (!m_socket)
        m_socket = std::make_unique<QLocalSocket>();
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;

    if (!connectToPrimary(timeout, timer))
        return false;

    // Every wait gets only what is left of the one timeout.
    const QByteArray initFrame = Frames::init(m_blockName, kind, m_instanceIndex);
    return sendAndAwaitAck(Frames::header(static_cast<quint64>(initFrame.size())), remainingTime(timeout, timer))
        && sendAndAwaitAck(initFrame, remainingTime(timeout, timer));
}

bool SingleApplicationPrivate::connectToPrimary(int timeout, const QElapsedTimer& timer)
{
    // The pause spreads out the attempts of many newcomers that start at the same moment.
    for (;;) {
        randomPause();
        if (m_socket->state() != QLocalSocket::ConnectingState)
            m_socket->connectToServer(m_blockName, QIODevice::ReadWrite);
        if (m_socket->state() == QLocalSocket::ConnectingState) {
            if (const int remaining = remainingTime(timeout, timer); remaining > 0)
                m_socket->waitForConnected(remaining);
        }
        if (m_socket->state() == QLocalSocket::ConnectedState)
            return true;
        if (timer.elapsed() >= timeout)
            return false;
    }
}

bool SingleApplicationPrivate::sendAndAwaitAck(const QByteArray& frame, int timeout)
{
    QElapsedTimer timer;
    timer.start();

    m_socket->write(frame);
    m_socket->flush();

    while (m_socket->bytesAvailable() < 1) {
        const int remaining = remainingTime(timeout, timer);
        if (remaining <= 0 || !m_socket->waitForReadyRead(remaining))
            return false;
    }
    char acknowledgement = 0;
    m_socket->getChar(&acknowledgement);
    return true;
}

// ---- primary side ------------------------------------------------------------------------------------

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, PeerConnection{});

        connect(socket, &QLocalSocket::aboutToClose, this, [this, socket] {
            slotClientConnectionClosed(socket, m_connections.value(socket).peerInstance);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { dispatch(socket); });
    }
}

// A peer may send several frames before reading an acknowledgement, so work through everything that
// is complete instead of waiting for a further ready-read that would never come.
void SingleApplicationPrivate::dispatch(QLocalSocket* socket)
{
    QPointer<QLocalSocket> guard(socket);
    for (;;) {
        if (!guard || guard->state() != QLocalSocket::ConnectedState)
            return;
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;

        bool progressed = false;
        switch (it->stage) {
        case Stage::AwaitInitHeader:
        case Stage::AwaitMessageHeader:
            progressed = readFrameHeader(socket, *it);
            break;
        case Stage::AwaitInitBody:
            progressed = readInitBody(socket, *it);
            break;
        case Stage::AwaitMessageBody:
            progressed = socket->bytesAvailable() >= it->frameLength;
            slotDataAvailable(socket, it->peerInstance);
            break;
        }
        if (!progressed)
            return;
    }
}

bool SingleApplicationPrivate::readFrameHeader(QLocalSocket* socket, PeerConnection& connection)
{
    if (socket->bytesAvailable() < Frames::HeaderSize)
        return false;

    const bool initFrame = connection.stage == Stage::AwaitInitHeader;
    const quint64 length = Frames::decodeHeader(socket->read(Frames::HeaderSize));
    if (length > (initFrame ? MaxInitFrameLength : MaxMessageFrameLength)) {
        rejectConnection(socket);
        return false;
    }

    connection.frameLength = static_cast<qint64>(length);
    connection.stage = initFrame ? Stage::AwaitInitBody : Stage::AwaitMessageBody;
    acknowledge(socket);
    return true;
}

bool SingleApplicationPrivate::readInitBody(QLocalSocket* socket, PeerConnection& connection)
{
    if (socket->bytesAvailable() < connection.frameLength)
        return false;

    const auto init = Frames::decodeInit(socket->read(connection.frameLength), m_blockName);
    if (!init) {
        rejectConnection(socket);
        return false;
    }

    connection.peerInstance = init->instanceIndex;
    connection.stage = Stage::AwaitMessageHeader;
    if (init->kind == StartKind::NewStart
        || (init->kind == StartKind::SecondaryStart && m_mode.testFlag(SingleApplication::NotifySecondary)))
        emit m_owner->instanceStarted();
    acknowledge(socket);
    return true;
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* socket, quint32 instanceIndex)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->stage != Stage::AwaitMessageBody)
        return;
    if (socket->bytesAvailable() < it->frameLength)
        return;

    const QByteArray message = socket->read(it->frameLength);
    if (socket->state() == QLocalSocket::ConnectedState)
        acknowledge(socket);
    it->stage = Stage::AwaitMessageHeader;
    emit m_owner->receivedMessage(instanceIndex, message);
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceIndex)
{
    // A last message may still sit in the buffer.
    if (socket->bytesAvailable() > 0)
        slotDataAvailable(socket, instanceIndex);
}

void SingleApplicationPrivate::acknowledge(QLocalSocket* socket)
{
    socket->putChar(Frames::Acknowledgement);
    socket->flush();
}

void SingleApplicationPrivate::rejectConnection(QLocalSocket* socket)
{
    socket->close();
}
