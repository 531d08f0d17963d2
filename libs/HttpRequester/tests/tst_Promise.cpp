/*
 * Checks UtilsQt::Promise's contract: its future is started but unfinished at first and keeps only
 * the first result. The future ends canceled whenever a promise is destroyed or overwritten
 * without a result, so observers never wait forever. A finished result outlives the promise, and a
 * cancel from the future side drops any later result. Moving a promise moves the obligation
 * without ending it.
 */
#include <UtilsQt/Promise.h>

#include <QFutureWatcher>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

// The promise behind every HTTP result: a future must always reach an end state.
class tst_Promise : public QObject
{
    Q_OBJECT

private slots:
    void finishDeliversOnce()
    {
        UtilsQt::Promise<int> promise;
        QFuture<int> future = promise.future();
        QVERIFY(future.isStarted());
        QVERIFY(!future.isFinished());

        promise.finish(7);
        promise.finish(8); // a second result is ignored
        QVERIFY(future.isFinished());
        QVERIFY(!future.isCanceled());
        QCOMPARE(future.resultCount(), 1);
        QCOMPARE(future.result(), 7);
    }

    void destructionCancelsUnfinishedFuture()
    {
        QFuture<int> future;
        // The watcher checks that the finished signal actually reaches observers, not just that
        // the state flags change.
        QFutureWatcher<int> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<int>::finished);
        {
            UtilsQt::Promise<int> promise;
            future = promise.future();
            watcher.setFuture(future);
        }
        QVERIFY(future.isCanceled());
        QVERIFY(future.isFinished());
        QCOMPARE(future.resultCount(), 0);
        QTRY_COMPARE(finished.count(), 1); // observers are released, not left waiting
    }

    void destructionKeepsFinishedResult()
    {
        QFuture<int> future;
        {
            UtilsQt::Promise<int> promise;
            future = promise.future();
            promise.finish(3);
        }
        QVERIFY(!future.isCanceled());
        QCOMPARE(future.result(), 3);
    }

    void resultAfterObserverCancelIsDropped()
    {
        UtilsQt::Promise<int> promise;
        QFuture<int> future = promise.future();
        // The cancel comes from the observer side, before the promise delivers anything.
        future.cancel();
        promise.finish(5);
        QVERIFY(future.isCanceled());
        QVERIFY(future.isFinished());
        QCOMPARE(future.resultCount(), 0);
    }

    void movedFromPromiseDoesNotCancel()
    {
        std::optional<UtilsQt::Promise<int>> moved;
        QFuture<int> future;
        {
            UtilsQt::Promise<int> promise;
            future = promise.future();
            // Destroying the moved-from promise at the end of this scope must leave the future
            // open for the new owner.
            moved.emplace(std::move(promise));
        }
        QVERIFY(!future.isFinished());
        moved->finish(1);
        QCOMPARE(future.result(), 1);

        UtilsQt::Promise<int> replaced;
        QFuture<int> replacedFuture = replaced.future();
        replaced = UtilsQt::Promise<int>();
        QVERIFY(replacedFuture.isCanceled()); // the overwritten obligation ends, too
    }
};

QTEST_GUILESS_MAIN(tst_Promise)
#include "tst_Promise.moc"
