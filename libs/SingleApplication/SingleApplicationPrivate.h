#pragma once

#include "AnnouncementFrames.h"
#include "BlockLock.h"
#include "SingleApplication.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>

class QElapsedTimer;
class QLocalServer;
class QLocalSocket;
class QSharedMemory;
class QTimer;

namespace SingleApp {
struct InstanceBlock;
}

// The guard's state and both sides of the announcement protocol.
class SingleApplicationPrivate : public QObject
{
    Q_OBJECT

public:
    enum class Role { Primary, Secondary, Refused, Aborted };

    SingleApplicationPrivate(SingleApplication* owner, SingleApplication::GuardMode mode,
                             const QString& extraData);
    ~SingleApplicationPrivate() override;

    // Everything the constructor decides; a Refused role has already announced itself and an Aborted
    // one has logged why.
    Role start(bool secondaryAllowed, int timeout);

private slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket* socket, quint32 instanceIndex);
    void slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceIndex);

private:
    enum class Stage : quint8 {
        AwaitInitHeader = 0,
        AwaitInitBody = 1,
        AwaitMessageHeader = 2,
        AwaitMessageBody = 3,
    };

    struct PeerConnection
    {
        qint64 frameLength = 0;
        quint32 peerInstance = 0;
        Stage stage = Stage::AwaitInitHeader;
        quint64 connectionNumber = 0;    // order of arrival
        qint64 lastProgressMs = 0;       // on m_clock, when the connection came or its last frame completed
    };

    // Set-up, lock held from openBlock() until the role is taken.
    void deriveBlockName();
    bool openBlock();
    bool waitForConsistentBlock();
    bool primaryIsAlive() const;
    void becomePrimary();
    void becomeSecondary();
    void unlockAfterRole(const char* failureText);
    void logAbort(int errorCode, const QString& errorText) const;
    SingleApp::InstanceBlock* block() const;

    // Client side.
    bool announceToPrimary(int timeout, SingleApp::StartKind kind);
    // `timer` runs since the announcement began: the connection gets only what is left of the timeout.
    bool connectToPrimary(int timeout, const QElapsedTimer& timer);
    bool sendAndAwaitAck(const QByteArray& frame, int timeout);

    // Primary side.
    void listenForPeers();
    void admit(QLocalSocket* socket);
    bool makeRoomForPeer();
    void dropStalledPeers();
    void adjustPeerSweep();
    bool reserveMessageBytes(QLocalSocket* socket, PeerConnection& connection, qint64 length);
    void releaseMessageBytes(QLocalSocket* socket, PeerConnection& connection);
    void forgetPeer(QLocalSocket* socket);
    void dispatch(QLocalSocket* socket);
    bool readFrameHeader(QLocalSocket* socket, PeerConnection& connection);
    bool readInitBody(QLocalSocket* socket, PeerConnection& connection);
    void acknowledge(QLocalSocket* socket);
    void dropPeer(QLocalSocket* socket);

    // Tear-down.
    void releasePrimaryRecord();
    void releaseBlock();

    SingleApplication* m_owner;
    std::unique_ptr<QSharedMemory> m_memory;
    std::unique_ptr<SingleApp::BlockLock> m_lock;
    std::unique_ptr<QLocalSocket> m_socket;
    std::unique_ptr<QLocalServer> m_server;
    quint32 m_instanceIndex = 0;
    bool m_isPrimary = false;
    QString m_blockName;
    SingleApplication::GuardMode m_mode;
    QStringList m_userDataList;
    QMap<QLocalSocket*, PeerConnection> m_connections;
    std::unique_ptr<QTimer> m_peerSweep;
    std::unique_ptr<QElapsedTimer> m_clock;
    quint64 m_connectionsSeen = 0;
    qint64 m_reservedMessageBytes = 0;
    bool m_listenFailureLogged = false;
};
