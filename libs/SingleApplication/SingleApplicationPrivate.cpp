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
#include <QTimer>

using namespace SingleApp;

namespace {

constexpr int BlockSize = sizeof(InstanceBlock);
constexpr qint64 InconsistentBlockLimitMs = 5000;

// Upper bounds for what a peer may announce, so that a bogus header cannot make the primary buffer
// without end. A real init frame is 55 bytes; the program itself never sends message frames.
constexpr quint64 MaxInitFrameLength = 1024;
constexpr quint64 MaxMessageFrameLength = 16 * 1024 * 1024;

// What peers may make the primary hold, so that a local process cannot starve it of file descriptors or
// memory: connections at once, message bytes being received at once (one frame of the largest size), and
// how long a connection may go without completing a frame. Real announcements take milliseconds.
constexpr int MaxPeerConnections = 32;
constexpr qint64 MaxReservedMessageBytes = MaxMessageFrameLength;
constexpr qint64 StalledPeerMs = 5000; // not announced yet, or in the middle of a frame
constexpr qint64 IdlePeerMs = 60000;   // announced, between frames
constexpr int PeerSweepIntervalMs = 1000;      // while peers are connected or the server is closed
constexpr int IdleSweepIntervalMs = 60000;     // otherwise: only the server is looked at, seldom
// What a peer's socket buffers between frames: a header and the largest init frame.
constexpr qint64 BetweenFramesReadLimit = Frames::HeaderSize + MaxInitFrameLength;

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
    m_peerSweep.reset();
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
            releasePrimaryRecord();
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
    const qint64 primaryProcessId = block()->primaryProcessId;
    unlockAfterRole("SingleApplication: Unable to unlock memory at end of execution.");
    if (!announceToPrimary(timeout, StartKind::NewStart)) {
        qWarning("SingleApplication: The primary instance (process %lld) is running but did not take the "
                 "announcement of this start within %d ms (%s); this start ends without showing it.",
                 static_cast<long long>(primaryProcessId), timeout, qUtf8Printable(m_socket->errorString()));
    }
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

    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(m_mode.testFlag(SingleApplication::UserScope) ? QLocalServer::UserAccessOption
                                                                             : QLocalServer::WorldAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
    listenForPeers();

    m_clock = std::make_unique<QElapsedTimer>();
    m_clock->start();
    m_peerSweep = std::make_unique<QTimer>();
    connect(m_peerSweep.get(), &QTimer::timeout, this, [this] {
        dropStalledPeers();
        if (!m_server->isListening())
            listenForPeers();
        adjustPeerSweep();
    });
    adjustPeerSweep();
}

// A program that sits in the tray should not wake up every second for nothing: with no peer connected and
// the server listening, the sweep has nothing to look at but the server.
void SingleApplicationPrivate::adjustPeerSweep()
{
    const int interval = m_connections.isEmpty() && m_server->isListening() ? IdleSweepIntervalMs : PeerSweepIntervalMs;
    if (!m_peerSweep->isActive() || m_peerSweep->interval() != interval)
        m_peerSweep->start(interval);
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

// Another process may hold the role by now (it took over a block that stayed inconsistent, or one whose
// primary looked gone): its record stays.
void SingleApplicationPrivate::releasePrimaryRecord()
{
    InstanceBlock* current = block();
    if (current->isConsistent() && current->primaryRunning != 0
        && current->primaryProcessId == QCoreApplication::applicationPid())
        current->clearPrimary();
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

// Qt closes the server for good when accepting fails (no file descriptors left, say), so the sweep calls
// this again whenever the server is found closed.
void SingleApplicationPrivate::listenForPeers()
{
    QLocalServer::removeServer(m_blockName);
    if (m_server->listen(m_blockName)) {
        if (m_listenFailureLogged)
            qWarning("SingleApplication: Listening for other instances again.");
        m_listenFailureLogged = false;
        return;
    }
    if (!m_listenFailureLogged)
        qWarning("SingleApplication: Unable to listen for other instances: %s", qUtf8Printable(m_server->errorString()));
    m_listenFailureLogged = true;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= MaxPeerConnections && !makeRoomForPeer()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        admit(socket);
    }
}

void SingleApplicationPrivate::admit(QLocalSocket* socket)
{
    PeerConnection connection;
    connection.connectionNumber = ++m_connectionsSeen;
    connection.lastProgressMs = m_clock->elapsed();
    m_connections.insert(socket, connection);
    socket->setReadBufferSize(BetweenFramesReadLimit);

    connect(socket, &QLocalSocket::aboutToClose, this, [this, socket] {
        slotClientConnectionClosed(socket, m_connections.value(socket).peerInstance);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { forgetPeer(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { dispatch(socket); });
    adjustPeerSweep();
}

// A newcomer is more likely a real start than the oldest connection that still has not announced itself.
bool SingleApplicationPrivate::makeRoomForPeer()
{
    QLocalSocket* oldest = nullptr;
    quint64 oldestNumber = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const bool announced = it->stage == Stage::AwaitMessageHeader || it->stage == Stage::AwaitMessageBody;
        if (!announced && (!oldest || it->connectionNumber < oldestNumber)) {
            oldest = it.key();
            oldestNumber = it->connectionNumber;
        }
    }
    if (!oldest)
        return false;
    dropPeer(oldest);
    return true;
}

void SingleApplicationPrivate::dropStalledPeers()
{
    const qint64 now = m_clock->elapsed();
    QList<QLocalSocket*> stalled;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const qint64 limit = it->stage == Stage::AwaitMessageHeader ? IdlePeerMs : StalledPeerMs;
        if (now - it->lastProgressMs > limit)
            stalled.append(it.key());
    }
    for (QLocalSocket* socket : stalled)
        dropPeer(socket);
}

bool SingleApplicationPrivate::reserveMessageBytes(QLocalSocket* socket, PeerConnection& connection, qint64 length)
{
    if (m_reservedMessageBytes + length > MaxReservedMessageBytes)
        return false;
    m_reservedMessageBytes += length;
    connection.frameLength = length;
    // Room for the whole frame and the header after it; Qt resumes reading once the buffer may grow.
    socket->setReadBufferSize(length + BetweenFramesReadLimit);
    return true;
}

void SingleApplicationPrivate::releaseMessageBytes(QLocalSocket* socket, PeerConnection& connection)
{
    if (connection.stage != Stage::AwaitMessageBody)
        return;
    m_reservedMessageBytes -= connection.frameLength;
    connection.frameLength = 0;
    connection.stage = Stage::AwaitMessageHeader;
    socket->setReadBufferSize(BetweenFramesReadLimit);
}

void SingleApplicationPrivate::forgetPeer(QLocalSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->stage == Stage::AwaitMessageBody)
        m_reservedMessageBytes -= it->frameLength;
    m_connections.erase(it);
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
        if (const auto again = m_connections.find(socket); again != m_connections.end())
            again->lastProgressMs = m_clock->elapsed();
    }
}

bool SingleApplicationPrivate::readFrameHeader(QLocalSocket* socket, PeerConnection& connection)
{
    if (socket->bytesAvailable() < Frames::HeaderSize)
        return false;

    const bool initFrame = connection.stage == Stage::AwaitInitHeader;
    const quint64 length = Frames::decodeHeader(socket->read(Frames::HeaderSize));
    if (length > (initFrame ? MaxInitFrameLength : MaxMessageFrameLength)) {
        dropPeer(socket);
        return false;
    }

    if (initFrame) {
        connection.frameLength = static_cast<qint64>(length);
        connection.stage = Stage::AwaitInitBody;
    } else {
        if (!reserveMessageBytes(socket, connection, static_cast<qint64>(length))) {
            dropPeer(socket);
            return false;
        }
        connection.stage = Stage::AwaitMessageBody;
    }
    acknowledge(socket);
    return true;
}

bool SingleApplicationPrivate::readInitBody(QLocalSocket* socket, PeerConnection& connection)
{
    if (socket->bytesAvailable() < connection.frameLength)
        return false;

    const auto init = Frames::decodeInit(socket->read(connection.frameLength), m_blockName);
    if (!init) {
        dropPeer(socket);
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
    releaseMessageBytes(socket, *it);
    if (socket->state() == QLocalSocket::ConnectedState)
        acknowledge(socket);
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

// Closed in order, so that acknowledgements already written still go out; the socket deletes itself
// once disconnected.
void SingleApplicationPrivate::dropPeer(QLocalSocket* socket)
{
    forgetPeer(socket);
    socket->disconnect(this);
    socket->close();
}
