// The block lock across processes, on every system the program is built for: a holder that dies while
// holding it must not keep later starts waiting, even while another process (a running primary) keeps
// the block open. The lock is taken by child processes of this test (the test program itself, started
// with a role argument) so that a lock that never frees shows as a child that never answers.

#include <SingleApplication/BlockLock.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSharedMemory>
#include <QUuid>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace SingleApp;

namespace {

constexpr int ChildTimeoutMs = 20000;

// Child roles (arguments "--child <role> <name>"): "hold" takes the lock, says so and waits to be killed;
// "die" takes it and ends without releasing it; "take" takes it, says so and releases it.
int runChild(const QString& role, const QString& name)
{
    QSharedMemory memory;
    BlockLock lock(memory, name);
    if (!lock.lockForSetup()) {
        std::printf("failed: %s\n", qPrintable(lock.errorString()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    if (role == QLatin1String("die"))
        std::_Exit(0);
    if (role == QLatin1String("hold")) {
        for (;;)
            QThread::sleep(1);
    }
    return lock.unlock() ? 0 : 1;
}

} // namespace

class BlockLockTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_name = QUuid::createUuid().toString(QUuid::Id128); }
    // Where a system keeps the lock in a file, the file stays behind by design; not so for tests.
    void cleanup() { QFile::remove(QDir::tempPath() + QStringLiteral("/SingleApplication-%1.lock").arg(m_name)); }

    void dyingHolderFreesTheLock_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("kill");
        QTest::newRow("ends without unlocking") << QStringLiteral("die") << false;
        QTest::newRow("killed while holding it") << QStringLiteral("hold") << true;
    }

    void dyingHolderFreesTheLock()
    {
        QFETCH(QString, role);
        QFETCH(bool, kill);

        // A running primary keeps the block open, so the system keeps whatever belongs to it.
        QSharedMemory primary;
        const BlockLock keysTheBlock(primary, m_name);
        QVERIFY2(primary.create(64), qPrintable(primary.errorString()));

        QProcess holder;
        startChild(holder, role);
        QVERIFY2(holder.waitForReadyRead(ChildTimeoutMs), "the holder never took the lock");
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        if (kill)
            holder.kill();
        QVERIFY(holder.waitForFinished(ChildTimeoutMs));

        QProcess next;
        startChild(next, QStringLiteral("take"));
        const bool answered = next.waitForFinished(ChildTimeoutMs);
        if (!answered)
            next.kill();
        QVERIFY2(answered, "the next start waits for a lock whose holder is gone");
        QCOMPARE(next.readLine().trimmed(), QByteArray("locked"));
        QCOMPARE(next.exitCode(), 0);
    }

    void holderExcludesOthersUntilItUnlocks()
    {
        QSharedMemory memory;
        BlockLock lock(memory, m_name);
        QVERIFY(lock.lockForSetup());
        QVERIFY(lock.isLocked());

        QProcess other;
        startChild(other, QStringLiteral("take"));
        QVERIFY(!other.waitForFinished(1500));
        QVERIFY(lock.unlock());
        QVERIFY(other.waitForFinished(ChildTimeoutMs));
        QCOMPARE(other.exitCode(), 0);
    }

private:
    void startChild(QProcess& process, const QString& role)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), role, m_name});
        QVERIFY(process.waitForStarted());
    }

    QString m_name;
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    BlockLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BlockLock.moc"
