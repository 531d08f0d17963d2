/*
 * Tests the instance pointer kept by Singleton and SingletonGlobal and the names under which moc
 * lists those bases. Each alias keeps its own pointer, because the template is instantiated per
 * class and flag, and the newest living object is the one reported.
 */
#include <Singleton/Singleton.h>

#include <QObject>
#include <QTest>

namespace {

class Recorded : public QObject, public Singleton<Recorded>
{
    Q_OBJECT
};

class Shared : public QObject, public SingletonGlobal<Shared>
{
    Q_OBJECT
};

} // namespace

class TstSingleton : public QObject
{
    Q_OBJECT

private slots:
    void recordsAndClearsTheInstance()
    {
        QCOMPARE(Recorded::instance(), nullptr);
        {
            Recorded object;
            QCOMPARE(Recorded::instance(), &object);
            // Shared has its own static pointer, so a living Recorded does not make it non-null.
            QCOMPARE(Shared::instance(), nullptr);
        }
        // The destructor of object, run at the closing brace, cleared the pointer.
        QCOMPARE(Recorded::instance(), nullptr);
    }

    void secondConstructionOverwritesAndFirstDestructionKeepsIt()
    {
        auto first = std::make_unique<Shared>();
        Shared second;
        QCOMPARE(Shared::instance(), &second);
        // Destroying the older object leaves the pointer alone, because the newer object's
        // constructor had already overwritten it.
        first.reset();
        QCOMPARE(Shared::instance(), &second);
    }

    // The base is known under the name written in the class declaration, with the class filled in.
    void metaCastKnowsTheBaseByItsName()
    {
        Shared shared;
        Recorded recorded;
        QCOMPARE(shared.qt_metacast("SingletonGlobal<Shared>"),
                 static_cast<void*>(static_cast<SingletonGlobal<Shared>*>(&shared)));
        QCOMPARE(recorded.qt_metacast("Singleton<Recorded>"),
                 static_cast<void*>(static_cast<Singleton<Recorded>*>(&recorded)));
        // A lookup under the other alias name finds no base and returns null.
        QVERIFY(!shared.qt_metacast("Singleton<Shared>"));
        QVERIFY(!recorded.qt_metacast("SingletonGlobal<Recorded>"));
    }
};

QTEST_GUILESS_MAIN(TstSingleton)
#include "tst_Singleton.moc"
