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
    void dispatch(QLocalSocket* socket);
    bool readFrameHeader(QLocalSocket* socket, PeerConnection& connection);
    bool readInitBody(QLocalSocket* socket, PeerConnection& connection);
    void acknowledge(QLocalSocket* socket);
    void rejectConnection(QLocalSocket* socket);

    // Tear-down.
    void releasePrimaryRole();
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
};
