// The compiled contract: what the product's VPN service checks and what the client relies on.

#include <ServiceApi/rep_ServiceApi_replica.h>
#include <ServiceApi/rep_ServiceApi_source.h>

#include <QMetaClassInfo>
#include <QtTest>

// Lets a QMetaObject pointer serve as a data column.
Q_DECLARE_METATYPE(const QMetaObject*)

namespace {

// The generated replica and the generated source must both report this value. It changes whenever
// the contract changes, so it has to be updated together with the contract file.
const char* const expectedSignature = "e41013294d3026ba9b2744149c9adb18716a466b";

// Returns an empty array when the entry is absent, so a missing class info fails the comparison
// instead of reading index -1.
QByteArray classInfo(const QMetaObject& meta, const char* name)
{
    const int i = meta.indexOfClassInfo(name);
    return i < 0 ? QByteArray() : QByteArray(meta.classInfo(i).value());
}

} // namespace

// Checks the generated classes against fixed values without running a host.
class ContractTest : public QObject
{
    Q_OBJECT

private slots:
    void typeAndSignature_data()
    {
        QTest::addColumn<const QMetaObject*>("meta");
        // Both sides are checked so that client and service, built from the same contract, agree.
        QTest::newRow("replica") << &ServiceApiReplica::staticMetaObject;
        QTest::newRow("source") << &ServiceApiSource::staticMetaObject;
    }

    // The signature is derived from names, order and types; any change in the contract file shows here.
    void typeAndSignature()
    {
        QFETCH(const QMetaObject*, meta);
        QCOMPARE(classInfo(*meta, "RemoteObject Type"), QByteArray("ServiceApi"));
        QCOMPARE(classInfo(*meta, "RemoteObject Signature"), QByteArray(expectedSignature));
    }

    void replicaProperties_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("notify");
        QTest::newRow("0") << 0 << QByteArray("saIsInitialized") << QByteArray("bool")
                           << QByteArray("saIsInitializedChanged(bool)");
        QTest::newRow("1") << 1 << QByteArray("saIsUpToDate") << QByteArray("bool")
                           << QByteArray("saIsUpToDateChanged(bool)");
        QTest::newRow("2") << 2 << QByteArray("saVpnStatus") << QByteArray("VCT::VpnStatus")
                           << QByteArray("saVpnStatusChanged(VCT::VpnStatus)");
        QTest::newRow("3") << 3 << QByteArray("saTargetLocation") << QByteArray("QString")
                           << QByteArray("saTargetLocationChanged(QString)");
    }

    // The wrapper reads the replica's cached properties by these indices.
    void replicaProperties()
    {
        QFETCH(int, index);
        const QMetaObject& meta = ServiceApiReplica::staticMetaObject;
        // propertyOffset skips the properties of the replica's base classes, so index 0 is the
        // first contract property.
        const QMetaProperty p = meta.property(meta.propertyOffset() + index);
        QTEST(QByteArray(p.name()), "name");
        QTEST(QByteArray(p.typeName()), "type");
        // Replica properties are read-only; the target location is changed through the push slot
        // instead.
        QVERIFY(!p.isWritable());
        QVERIFY(p.hasNotifySignal());
        QTEST(p.notifySignal().methodSignature(), "notify");
    }

    void remoteSlots_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("push target") << QByteArray("pushSaTargetLocation(QString)");
        QTest::newRow("enable autostart") << QByteArray("saEnableAutostart(QString,QString)");
        QTest::newRow("disable autostart") << QByteArray("saDisableAutostart(QString)");
    }

    void remoteSlots()
    {
        QFETCH(QByteArray, signature);
        // indexOfSlot returns -1 when no slot has this normalised signature; the slot must exist
        // on both sides.
        QVERIFY(ServiceApiReplica::staticMetaObject.indexOfSlot(signature.constData()) >= 0);
        QVERIFY(ServiceApiSource::staticMetaObject.indexOfSlot(signature.constData()) >= 0);
    }
};

// A test main without a GUI application, since only meta-objects are inspected.
QTEST_GUILESS_MAIN(ContractTest)
#include "tst_Contract.moc"
