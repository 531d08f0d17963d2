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
            QCOMPARE(Shared::instance(), nullptr);
        }
        QCOMPARE(Recorded::instance(), nullptr);
    }

    void secondConstructionOverwritesAndFirstDestructionKeepsIt()
    {
        auto first = std::make_unique<Shared>();
        Shared second;
        QCOMPARE(Shared::instance(), &second);
        first.reset();
        QCOMPARE(Shared::instance(), &second);
    }

    void metaCastKnowsTheBaseByItsName()
    {
        Shared object;
        QVERIFY(object.qt_metacast("SingletonImpl<Shared, true>") || object.qt_metacast("SingletonGlobal<Shared>"));
    }
};

QTEST_GUILESS_MAIN(TstSingleton)
#include "tst_Singleton.moc"
