// Several real processes of a stand-in for the program (same identity and guard arguments) against one
// another, and a hand-made peer against a running primary. Every test case gets its own temporary folder
// as TMPDIR, which is where Qt puts the block's key file and the primary's server on POSIX, so cases never
// meet. On Windows block, lock and server are named objects of the session: there the cases meet only
// one after another, each having ended its processes.

#include "ProbeSystem.h"

#include <SingleApplication/BlockLock.h>
#include <SingleApplication/BlockName.h>
#include <SingleApplication/InstanceBlock.h>
#include <SingleApplication/ProcessIdentity.h>
#include <SingleApplication/SingleApplication.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace SingleApp;

namespace {

constexpr int ProcessTimeoutMs = 30000;

QString programBlockName()
{
    BlockNameInputs inputs;
    inputs.applicationName = QStringLiteral("CorvoVPN");
    inputs.organizationName = QStringLiteral("Corvo Software");
    inputs.includeVersion = false;
    inputs.includePath = false;
    return deriveBlockName(inputs);
}

// Points this process's QDir::tempPath() at a case folder for as long as it lives.
class TempPathOverride
{
public:
    explicit TempPathOverride(const QString& path)
        : m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TempPathOverride() { qputenv("TMPDIR", m_previous); }

private:
    QByteArray m_previous;
};

// One process of the stand-in program.
class Probe
{
public:
    Probe(const QString& tempDir, const QString& program = QStringLiteral(PROBE_PATH),
          const QString& appVersion = QString(), const QStringList& extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& assignment : extraEnvironment)
            environment.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        environment.insert(QStringLiteral("TMPDIR"), tempDir);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!appVersion.isEmpty())
            environment.insert(QStringLiteral("PROBE_APP_VERSION"), appVersion);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        // Windows' C runtime writes a line end as "\r\n".
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput().replace('\r', QByteArray());
        });
    }

    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start() { m_process.start(); }
    qint64 processId() const { return m_process.processId(); }
    bool isPrimary() const { return m_output.startsWith("PRIMARY "); }
    int startedCount() const { return m_output.count("STARTED\n"); }
    QStringList messages() const
    {
        QStringList result;
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("MESSAGE "))
                result.append(QString::fromLatin1(line.mid(8)));
        }
        return result;
    }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }

    bool waitForPrimary(int timeoutMs = ProcessTimeoutMs)
    {
        return QTest::qWaitFor([this] { return isPrimary() || finished(); }, timeoutMs) && isPrimary();
    }
    bool waitForStartedCount(int count, int timeoutMs = ProcessTimeoutMs)
    {
        return QTest::qWaitFor([&] { return startedCount() >= count; }, timeoutMs);
    }
    bool waitForExit(int timeoutMs = ProcessTimeoutMs)
    {
        return QTest::qWaitFor([this] { return finished(); }, timeoutMs);
    }
    // The orderly end: the probe quits its event loop when its input closes.
    bool quit()
    {
        m_process.closeWriteChannel();
        return waitForExit();
    }
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(ProcessTimeoutMs);
    }

    // Exit code 0 after a normal exit; anything else (crash, kill, error) is reported as -1.
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    // Everything the process wrote to its error output so far (Qt's warnings go there).
    QString errorOutput()
    {
        m_errors += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_errors);
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

// The block as a process sees it, read under the block's own lock.
std::optional<InstanceBlock> readBlock(const QString& tempDir)
{
    TempPathOverride tempPath(tempDir);
    QSharedMemory memory;
    BlockLock lock(memory, programBlockName());
    if (!lock.lockForSetup())
        return std::nullopt;
    memory.setKey(programBlockName());
    std::optional<InstanceBlock> result;
    if (memory.attach(QSharedMemory::ReadOnly)) {
        InstanceBlock copy;
        std::memcpy(&copy, memory.constData(), sizeof copy);
        result = copy;
        memory.detach();
    }
    lock.unlock();
    return result;
}

// Frames written byte by byte here rather than with the library's encoder, so that the primary is
// checked against the wire format itself.
QByteArray headerBytes(quint64 length)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray initBytes(const QByteArray& name, quint8 kind, quint32 index, quint16 checksumDelta = 0)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(static_cast<quint32>(name.size()), bytes.data());
    bytes += name;
    bytes += static_cast<char>(kind);
    QByteArray indexBytes(4, '\0');
    qToBigEndian(index, indexBytes.data());
    bytes += indexBytes;
    QByteArray checksum(2, '\0');
    qToBigEndian(static_cast<quint16>(qChecksum(bytes.constData(), static_cast<uint>(bytes.size())) ^ checksumDelta),
                 checksum.data());
    return bytes + checksum;
}

// A refused start of the stand-in: exits 0 and is counted once more by the primary.
void verifyPrimaryServes(Probe& primary, const QString& tempDir, int startedBefore)
{
    Probe second(tempDir);
    second.start();
    QVERIFY(second.waitForExit());
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.isPrimary());
    QVERIFY(primary.waitForStartedCount(startedBefore + 1));
    QCOMPARE(primary.startedCount(), startedBefore + 1);
}

} // namespace

using PieceList = QList<QByteArray>;
Q_DECLARE_METATYPE(PieceList)

class MultiProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvo-single-XXXXXX"));
        QVERIFY(m_tempDir->isValid());
    }

    void firstStartTakesTheBlock()
    {
        Probe primary(dir());
        primary.start();
        QVERIFY(primary.waitForPrimary());

        const auto block = readBlock(dir());
        QVERIFY(block);
        QVERIFY(block->isConsistent());
        QCOMPARE(block->primaryRunning, quint8(1));
        QCOMPARE(block->primaryProcessId, primary.processId());
        QCOMPARE(QString::fromUtf8(block->primaryUserName), currentUserName());
        QCOMPARE(block->secondaryCount, 0u);

        // Everyone may read the lock file; nobody else may write it.
        if (ProbeSystem::blockLockIsAFile()) {
            const QFile::Permissions permissions = QFile::permissions(lockFilePath());
            QVERIFY(permissions.testFlag(QFile::ReadOther));
            QVERIFY(!(permissions & (QFile::WriteGroup | QFile::WriteOther)));
        }

        QVERIFY(primary.quit());
        QCOMPARE(primary.exitCode(), 0);
    }

    // The temporary folder is everyone's: whatever sits under the lock file's name may have been put there
    // to make the guard open, create or open up another file.
    void lockFileRefusesWhatWasPlanted_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file") << "link";
        QTest::newRow("link to nowhere") << "dangling link";
        QTest::newRow("named pipe") << "fifo";
    }

    void lockFileRefusesWhatWasPlanted()
    {
        if (!ProbeSystem::blockLockIsAFile())
            QSKIP("The block's lock is a named mutex here: there is no file to plant anything under.");
        QFETCH(QString, planted);
        const QString victim = dir() + QStringLiteral("/victim");
        if (planted == QLatin1String("link")) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(QFile::link(victim, lockFilePath()));
        } else if (planted == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(victim, lockFilePath()));
        } else {
            QVERIFY(ProbeSystem::makeFifo(lockFilePath()));
        }

        {
            TempPathOverride tempPath(dir());
            QSharedMemory memory;
            BlockLock lock(memory, programBlockName());
            QVERIFY(!lock.lock());
            QVERIFY2(lock.errorString().startsWith(QStringLiteral("open ")), qPrintable(lock.errorString()));
        }

        if (planted == QLatin1String("link")) {
            QCOMPARE(QFile::permissions(victim), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        } else {
            QVERIFY(!QFile::exists(victim));
        }

        // A refused lock ends the start with the reason, never with a second primary.
        Probe probe(dir());
        probe.start();
        QVERIFY(probe.waitForExit());
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY(!probe.isPrimary());
        QVERIFY2(probe.errorOutput().contains(QStringLiteral("open ")), qPrintable(probe.errorOutput()));
    }

    // Another process took the role over while this primary still ran (as after a block that stayed
    // inconsistent): the primary's orderly end must leave that record alone.
    void orderlyEndKeepsAnotherPrimarysRecord()
    {
        Probe first(dir());
        first.start();
        QVERIFY(first.waitForPrimary());

        // Attached here, the block outlives the primary's end and can be read afterwards.
        const qint64 otherPrimary = QCoreApplication::applicationPid();
        TempPathOverride tempPath(dir());
        QSharedMemory holder;
        BlockLock lock(holder, programBlockName());
        QVERIFY(lock.lockForSetup());
        holder.setKey(programBlockName());
        QVERIFY(holder.attach());
        auto* block = static_cast<InstanceBlock*>(holder.data());
        block->setPrimary(otherPrimary, "other");
        QVERIFY(lock.unlock());

        QVERIFY(first.quit());
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(lock.lock());
        QVERIFY(block->isConsistent());
        QCOMPARE(block->primaryRunning, quint8(1));
        QCOMPARE(block->primaryProcessId, otherPrimary);
        QVERIFY(lock.unlock());
    }

    void simultaneousStartsYieldOnePrimary()
    {
        constexpr int Count = 20;
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < Count; ++i)
            probes.push_back(std::make_unique<Probe>(dir()));
        for (auto& probe : probes)
            probe->start();

        // Everyone but the primary ends by itself.
        QVERIFY(QTest::qWaitFor([&] {
            return std::count_if(probes.begin(), probes.end(), [](auto& p) { return p->finished(); }) >= Count - 1;
        }, 120000));
        QTest::qWait(200);

        Probe* primary = nullptr;
        for (auto& probe : probes) {
            if (probe->finished()) {
                QVERIFY2(probe->exitCode() == 0, qPrintable(probe->errorOutput()));
                QVERIFY(!probe->isPrimary());
            } else {
                QVERIFY2(!primary, "two primaries are running");
                primary = probe.get();
            }
        }
        QVERIFY(primary);
        QVERIFY(primary->waitForPrimary());
        QVERIFY(primary->waitForStartedCount(Count - 1));
        QTest::qWait(200);
        QCOMPARE(primary->startedCount(), Count - 1);

        QVERIFY(primary->quit());
        QCOMPARE(primary->exitCode(), 0);
    }

    void startAfterOrderlyEndBecomesPrimary_data()
    {
        QTest::addColumn<bool>("blockKeptAlive");
        QTest::newRow("block freed with the last process") << false;
        QTest::newRow("block still attached by another process") << true;
    }

    void startAfterOrderlyEndBecomesPrimary()
    {
        QFETCH(bool, blockKeptAlive);

        Probe first(dir());
        first.start();
        QVERIFY(first.waitForPrimary());

        // Holding the block open keeps it past the primary's end, so the next start must read it.
        TempPathOverride tempPath(dir());
        QSharedMemory holder(programBlockName());
        if (blockKeptAlive)
            QVERIFY(holder.attach(QSharedMemory::ReadOnly));

        QVERIFY(first.quit());
        QCOMPARE(first.exitCode(), 0);

        if (blockKeptAlive) {
            const auto* block = static_cast<const InstanceBlock*>(holder.constData());
            QVERIFY(block->isConsistent());
            QCOMPARE(block->primaryRunning, quint8(0));
            QCOMPARE(block->primaryProcessId, qint64(-1));
            QCOMPARE(block->primaryUserName[0], '\0');
        }

        Probe second(dir());
        second.start();
        QVERIFY2(second.waitForPrimary(), qPrintable(second.errorOutput()));
        verifyPrimaryServes(second, dir(), 0);
        QVERIFY(second.quit());
    }

    void startAfterKilledPrimaryBecomesPrimary()
    {
        Probe first(dir());
        first.start();
        QVERIFY(first.waitForPrimary());
        first.killHard();

        Probe second(dir());
        second.start();
        QVERIFY2(second.waitForPrimary(), qPrintable(second.errorOutput()));
        // Where the block outlives its processes, the new start finds the dead primary's record in it.
        if (ProbeSystem::blockOutlivesItsProcesses())
            QVERIFY(second.errorOutput().contains(QStringLiteral("has ended without releasing the block")));

        const auto block = readBlock(dir());
        QVERIFY(block);
        QCOMPARE(block->primaryProcessId, second.processId());

        // The killed primary's server was cleared away: the new one is reachable.
        verifyPrimaryServes(second, dir(), 0);
        QVERIFY(second.quit());
    }

    void startWaitsWhileAnotherHoldsTheLock()
    {
        // This process plays an instance in the middle of taking its role: block created, lock held.
        TempPathOverride tempPath(dir());
        QSharedMemory holder;
        BlockLock lock(holder, programBlockName());
        QVERIFY(lock.lockForSetup());
        holder.setKey(programBlockName());
        QVERIFY(holder.create(sizeof(InstanceBlock)));
        QVERIFY(lock.lock());
        static_cast<InstanceBlock*>(holder.data())->reset();

        Probe probe(dir());
        probe.start();
        QVERIFY(!probe.waitForPrimary(1500));
        QVERIFY(!probe.finished());

        QVERIFY(lock.unlock());
        QVERIFY2(probe.waitForPrimary(), qPrintable(probe.errorOutput()));
        QVERIFY(probe.quit());
    }

    void inconsistentBlockIsResetAfterFiveSeconds()
    {
        // A block whose checksum never matches, as left by a process that died while writing it.
        TempPathOverride tempPath(dir());
        QSharedMemory holder(programBlockName());
        QVERIFY(holder.create(sizeof(InstanceBlock)));
        auto* block = static_cast<InstanceBlock*>(holder.data());
        block->setPrimary(1, "someone");
        block->checksum ^= 0x5555;

        Probe probe(dir());
        QElapsedTimer timer;
        timer.start();
        probe.start();
        QVERIFY2(probe.waitForPrimary(), qPrintable(probe.errorOutput()));
        QVERIFY(timer.elapsed() >= 5000);
        QVERIFY(probe.errorOutput().contains(
            QStringLiteral("SingleApplication: Shared memory block has been in an inconsistent state from more than "
                           "5s. Assuming primary instance failure.")));
        QVERIFY(block->isConsistent());
        QCOMPARE(block->primaryProcessId, probe.processId());
        QVERIFY(probe.quit());
    }

    void anyPathAndVersionShareOnePrimary()
    {
        // Another installed copy: other folder, other file name, other version.
        // The same file name extension: Windows starts only programs it recognises as such.
        const QString suffix = QFileInfo(QStringLiteral(PROBE_PATH)).suffix();
        const QString copyPath = dir() + QStringLiteral("/OtherCopy/CorvoVPN-Setup-Copy")
                                 + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        QVERIFY(QDir().mkpath(dir() + QStringLiteral("/OtherCopy")));
        QVERIFY(QFile::copy(QStringLiteral(PROBE_PATH), copyPath));
        QVERIFY(QFile::setPermissions(copyPath, QFile::permissions(QStringLiteral(PROBE_PATH))));

        Probe primary(dir(), QStringLiteral(PROBE_PATH), QStringLiteral("4.0.0.0"));
        primary.start();
        QVERIFY(primary.waitForPrimary());

        Probe copy(dir(), copyPath, QStringLiteral("5.2.1.7"));
        copy.start();
        QVERIFY(copy.waitForExit());
        QCOMPARE(copy.exitCode(), 0);
        QVERIFY(!copy.isPrimary());
        QVERIFY(primary.waitForStartedCount(1));
        QVERIFY(primary.quit());
    }

    void allowedSecondariesLeaveThePrimaryInPlace()
    {
        // Not the program's configuration: secondaries allowed and announced.
        const QStringList secondaryMode{QStringLiteral("PROBE_SECONDARY_ALLOWED=1"),
                                        QStringLiteral("PROBE_MODE=%1").arg(int(SingleApplication::SystemScope
                                                                                | SingleApplication::NotifySecondary
                                                                                | SingleApplication::IgnoreAppPath
                                                                                | SingleApplication::IgnoreAppVersion))};
        Probe primary(dir(), QStringLiteral(PROBE_PATH), QString(), secondaryMode);
        primary.start();
        QVERIFY(primary.waitForPrimary());

        Probe first(dir(), QStringLiteral(PROBE_PATH), QString(), secondaryMode);
        first.start();
        QVERIFY(first.waitForPrimary()); // its constructor returned: it runs
        QVERIFY(primary.waitForStartedCount(1));
        Probe second(dir(), QStringLiteral(PROBE_PATH), QString(), secondaryMode);
        second.start();
        QVERIFY(second.waitForPrimary());
        QVERIFY(primary.waitForStartedCount(2));

        QVERIFY(first.quit());
        QCOMPARE(first.exitCode(), 0);
        const auto block = readBlock(dir());
        QVERIFY(block);
        QCOMPARE(block->secondaryCount, 2u);
        QCOMPARE(block->primaryRunning, quint8(1));
        QCOMPARE(block->primaryProcessId, primary.processId());

        QVERIFY(primary.quit());
        QVERIFY(second.quit());
        QCOMPARE(primary.startedCount(), 2);
    }

    void rawPeer_data()
    {
        QTest::addColumn<PieceList>("pieces");
        QTest::addColumn<QList<int>>("acksAfterPiece");
        QTest::addColumn<bool>("closedByPrimary");
        QTest::addColumn<int>("announcements");
        QTest::addColumn<QStringList>("messages"); // "<instance> <hex>"

        const QByteArray name = programBlockName().toLatin1();
        const QByteArray valid = initBytes(name, 1, 0);
        const QByteArray header = headerBytes(static_cast<quint64>(valid.size()));

        QTest::newRow("valid announcement") << PieceList{header, valid} << QList<int>{1, 2} << false << 1 << QStringList();
        QTest::newRow("header and frame in pieces")
            << PieceList{header.left(3), header.mid(3), valid.left(20), valid.mid(20)} << QList<int>{0, 1, 1, 2}
            << false << 1 << QStringList();
        QTest::newRow("header and frame in one write") << PieceList{header + valid} << QList<int>{2} << false << 1 << QStringList();
        QTest::newRow("secondary start without notification")
            << PieceList{header, initBytes(name, 2, 3)} << QList<int>{1, 2} << false << 0 << QStringList();

        QByteArray otherName = name;
        otherName[0] = otherName[0] == 'A' ? 'B' : 'A';
        QTest::newRow("wrong name") << PieceList{header, initBytes(otherName, 1, 0)} << QList<int>{1, 1} << true << 0 << QStringList();
        QTest::newRow("name cut short") << PieceList{headerBytes(54), initBytes(name.left(43), 1, 0)}
                                        << QList<int>{1, 1} << true << 0 << QStringList();
        QTest::newRow("wrong checksum") << PieceList{header, initBytes(name, 1, 0, 0x0100)} << QList<int>{1, 1}
                                        << true << 0 << QStringList();
        QTest::newRow("truncated stream") << PieceList{headerBytes(10), valid.left(10)} << QList<int>{1, 1} << true
                                          << 0 << QStringList();
        const QByteArray secondary = initBytes(name, 2, 3);
        QTest::newRow("message after announcement")
            << PieceList{header, secondary, headerBytes(5), "hello"} << QList<int>{1, 2, 3, 4} << false << 0
            << QStringList{"3 68656c6c6f"};
        QTest::newRow("message in pieces, then an empty one")
            << PieceList{header + secondary, headerBytes(5) + "he", "llo", headerBytes(0)} << QList<int>{2, 3, 4, 6}
            << false << 0 << QStringList{"3 68656c6c6f", "3 "};
        QTest::newRow("message longer than allowed")
            << PieceList{header + secondary, headerBytes(quint64(1) << 40)} << QList<int>{2, 2} << true << 0
            << QStringList();
        QTest::newRow("length no init frame can have")
            << PieceList{headerBytes(quint64(1) << 40), valid} << QList<int>{0, 0} << true << 0 << QStringList();
    }

    void rawPeer()
    {
        QFETCH(PieceList, pieces);
        QFETCH(QList<int>, acksAfterPiece);
        QFETCH(bool, closedByPrimary);
        QFETCH(int, announcements);
        QFETCH(QStringList, messages);

        Probe primary(dir());
        primary.start();
        QVERIFY(primary.waitForPrimary());

        const auto connected = connectPeer();
        QLocalSocket& peer = *connected;
        QVERIFY(peer.state() == QLocalSocket::ConnectedState);

        QByteArray received;
        for (int i = 0; i < pieces.size(); ++i) {
            if (peer.state() == QLocalSocket::ConnectedState) {
                peer.write(pieces[i]);
                peer.flush();
            }
            const int expected = acksAfterPiece[i];
            static_cast<void>(QTest::qWaitFor([&] {
                received += peer.readAll();
                return received.size() >= expected;
            }, 5000));
            QTest::qWait(150); // room for an acknowledgement that must not come
            received += peer.readAll();
            QCOMPARE(received.size(), expected);
        }
        QCOMPARE(received, QByteArray(received.size(), '\x0A'));

        if (closedByPrimary)
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
        else
            QCOMPARE(peer.state(), QLocalSocket::ConnectedState);

        QTest::qWait(100);
        QCOMPARE(primary.startedCount(), announcements);
        QCOMPARE(primary.messages(), messages);
        verifyPrimaryServes(primary, dir(), announcements);
        QVERIFY(primary.quit());
        QCOMPARE(primary.exitCode(), 0);
    }

    // A local process holding many connections open must neither take the primary's server away (file
    // descriptors) nor keep a real start from reaching it.
    void floodOfConnectionsLeavesThePrimaryReachable()
    {
        Probe primary(dir(), QStringLiteral(PROBE_PATH), QString(), {QStringLiteral("PROBE_FILE_LIMIT=64")});
        primary.start();
        QVERIFY(primary.waitForPrimary());

        std::vector<std::unique_ptr<QLocalSocket>> flood;
        for (int i = 0; i < 300; ++i) {
            flood.push_back(connectPeer());
            QVERIFY(flood.back()->state() == QLocalSocket::ConnectedState
                    || flood.back()->state() == QLocalSocket::UnconnectedState);
        }
        QTest::qWait(300);
        verifyPrimaryServes(primary, dir(), 0);
        QVERIFY(!primary.errorOutput().contains(QStringLiteral("Unable to listen")));
        QVERIFY(primary.quit());
    }

    // Peers that stop part way are dropped after a few seconds; an announced peer between frames may stay.
    void stalledPeersAreDropped()
    {
        Probe primary(dir());
        primary.start();
        QVERIFY(primary.waitForPrimary());

        const QByteArray name = programBlockName().toLatin1();
        const QByteArray secondary = initBytes(name, 2, 3);
        const QByteArray announced = headerBytes(static_cast<quint64>(secondary.size())) + secondary;
        struct Case
        {
            const char* name;
            QByteArray sent;
            bool dropped;
        };
        const Case cases[] = {
            {"silent", {}, true},
            {"header without its frame", headerBytes(static_cast<quint64>(secondary.size())), true},
            {"frame cut short", announced + headerBytes(10) + "12345", true},
            {"announced, between frames", announced, false},
        };
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        for (const Case& c : cases) {
            peers.push_back(connectPeer());
            QVERIFY(peers.back()->state() == QLocalSocket::ConnectedState);
            peers.back()->write(c.sent);
            peers.back()->flush();
        }

        QTest::qWait(8000);
        for (std::size_t i = 0; i < peers.size(); ++i) {
            peers[i]->readAll();
            QVERIFY2((peers[i]->state() == QLocalSocket::UnconnectedState) == cases[i].dropped, cases[i].name);
        }
        verifyPrimaryServes(primary, dir(), 0);
        QVERIFY(primary.quit());
    }

    // Message bytes being received are bounded for all peers together, and given back when a peer leaves.
    void messageBytesAreBoundedAcrossPeers()
    {
        Probe primary(dir());
        primary.start();
        QVERIFY(primary.waitForPrimary());

        const QByteArray name = programBlockName().toLatin1();
        const QByteArray secondary = initBytes(name, 2, 3);
        const QByteArray announced = headerBytes(static_cast<quint64>(secondary.size())) + secondary;
        auto announce = [&](quint64 messageLength) {
            auto peer = connectPeer();
            peer->write(announced + headerBytes(messageLength));
            peer->flush();
            return peer;
        };

        auto large = announce(16 * 1024 * 1024);
        QVERIFY(QTest::qWaitFor([&] { return large->bytesAvailable() >= 3; }, 5000));
        auto small = announce(1);
        if (ProbeSystem::runningUnderWine()) {
            // Wine leaves this refused peer's pipe open after the primary has closed its end (real Windows
            // not checked); what shows there is that its message header is never acknowledged.
            QTest::qWait(1500);
            QCOMPARE(small->readAll(), QByteArray(2, '\x0A')); // header and init frame only
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(small->state(), QLocalSocket::UnconnectedState, 5000);
        }
        QCOMPARE(large->state(), QLocalSocket::ConnectedState);

        large->abort();
        QTest::qWait(200);
        auto next = announce(5);
        next->write("hello");
        next->flush();
        QTRY_COMPARE_WITH_TIMEOUT(primary.messages(), QStringList{"3 68656c6c6f"}, 5000);
        QVERIFY(primary.quit());
    }

    // A start that cannot reach a running primary still ends as refused, and says why.
    void refusedStartThatCannotAnnounceSaysWhy()
    {
        Probe primary(dir());
        primary.start();
        QVERIFY(primary.waitForPrimary());
        QVERIFY(ProbeSystem::pauseProcess(primary.processId()));

        Probe second(dir());
        second.start();
        const bool exited = second.waitForExit();
        ProbeSystem::resumeProcess(primary.processId());
        QVERIFY(exited);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.errorOutput().contains(
                     QStringLiteral("(process %1) is running but did not take the announcement").arg(primary.processId())),
                 qPrintable(second.errorOutput()));
        QVERIFY(primary.quit());
    }

private:
    QString dir() const { return m_tempDir->path(); }
    std::unique_ptr<QLocalSocket> connectPeer() const
    {
        // By the name the library listens under, taken where this system takes it (on POSIX the case's
        // temporary folder).
        TempPathOverride tempPath(dir());
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(programBlockName());
        peer->waitForConnected(5000);
        return peer;
    }
    QString lockFilePath() const
    {
        return dir() + QStringLiteral("/SingleApplication-") + programBlockName() + QStringLiteral(".lock");
    }

    std::unique_ptr<QTemporaryDir> m_tempDir;
};

QTEST_GUILESS_MAIN(MultiProcessTest)
#include "tst_MultiProcess.moc"
