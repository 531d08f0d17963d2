// StartupManager over the platform stand-in, without a VPN service connection: polling and tracking,
// setters that only ask (the property follows the machine), and the dropped autostart change.

#include "StartupManager/StartupManager.h"

#include <ALog/Testing/LogCapture.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/StandIn.h>
#include <WinUtils/tests/support/StandInSystemRoot.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

using ALog::Testing::LogCapture;
namespace P = WinPlatform;
namespace S = WinPlatform::StandIn;
using WinPlatformTesting::joinedLines;
using WinPlatformTesting::StandInSystemRoot;

namespace {

// Both keys sit under the local-machine root and are written only through setStartEntry. The tests
// show that appAutoStartEnabled follows the program's value under the Run key together with its
// record under the StartupApproved key.
const std::u16string kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string kApprovedKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Nothing listens there: the provider never publishes a service API.
QUrl unreachableService()
{
    return QUrl(QStringLiteral("tcp://127.0.0.1:1"));
}

void setStartEntry(bool present, char approval)
{
    if (!present) {
        P::regDeleteValue(P::RegistryRoot::LocalMachine, kRunKey, u"CorvoVPN");
        return;
    }
    // The Run value holds a quoted program path followed by the tray flag. The tests only check
    // whether the value exists and what its approval record says.
    P::regSetString(P::RegistryRoot::LocalMachine, kRunKey, u"CorvoVPN", u"\"/opt/corvo/gui\" --tray-minimized");
    // Aggregate initialisation puts approval in the first byte and zeroes the other eleven, so the
    // binary record is always 12 bytes long.
    const char bytes[12] = {approval};
    P::regSetValue(P::RegistryRoot::LocalMachine, kApprovedKey, u"CorvoVPN", P::RegType::Binary, bytes, 12);
}

} // namespace

class TestStartupManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionReadsTheMachineWithoutSignalsOrPolling();
    void trackingRefreshesAtOnceAndPolls();
    void switchingTrackingToItsCurrentStateDoesNothing();
    void changesOutsideAreSeenOnlyWhileTracking();
    void signalsCarryNewValuesInPropertyOrder();
    void unanswerableQueriesCountAsFalse();

    void settersOnlyAsk_data();
    void settersOnlyAsk();
    void settersIgnoreTheCurrentValue_data();
    void settersIgnoreTheCurrentValue();
    void serviceChangeWithoutRightsGoesThroughElevatedPowerShell();
    void appAutostartChangeWithoutServiceIsDroppedWithAWarning();

    void qmlSingletonReadsAndWrites();

private:
    QScopedPointer<StandInSystemRoot> m_root;
    QScopedPointer<ServiceApiReplicaProvider> m_provider;
};

// Runs once before all tests. It installs log capture so tests can inspect log lines, and it
// registers the QML types that qmlSingletonReadsAndWrites imports.
void TestStartupManager::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    LogCapture::install();
    StartupManager::registerTypes();
}

// A new StandInSystemRoot per test gives an empty machine: no service, no start entry, and empty
// control and shell logs. The isValid check stops the test early if that root could not be set up.
void TestStartupManager::init()
{
    m_root.reset(new StandInSystemRoot);
    QVERIFY(m_root->isValid());
    m_provider.reset(new ServiceApiReplicaProvider(unreachableService()));
    LogCapture::clear();
}

// Tear-down runs in reverse order of init. The service process is killed first so it does not
// outlive the root that hosts it.
void TestStartupManager::cleanup()
{
    StandInSystemRoot::killService();
    m_provider.reset();
    m_root.reset();
}

void TestStartupManager::constructionReadsTheMachineWithoutSignalsOrPolling()
{
    setStartEntry(true, 0x02);
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Automatic), P::Error::Success);
    QVERIFY(StandInSystemRoot::controlService(true));

    StartupManager manager(*m_provider);
    // Constructing a manager makes it the process-wide instance, which is what the QML singleton
    // and ServiceStartRules reach.
    QCOMPARE(StartupManager::instance(), &manager);
    QVERIFY(manager.appAutoStartEnabled());
    QVERIFY(manager.serviceAutoStartEnabled());
    QVERIFY(manager.serviceIsRunning());
    QVERIFY(!manager.activeEnvTracking());

    // Not polling: the service stopping goes unnoticed.
    QSignalSpy running(&manager, &StartupManager::serviceIsRunningChanged);
    QVERIFY(StandInSystemRoot::controlService(false));
    // Waiting one poll interval plus 500 ms guarantees that a tick would have fired if polling
    // were on, so zero signals here proves that no timer runs.
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    QCOMPARE(running.count(), 0);
    QVERIFY(manager.serviceIsRunning());
}

void TestStartupManager::trackingRefreshesAtOnceAndPolls()
{
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Demand), P::Error::Success);
    StartupManager manager(*m_provider);
    QSignalSpy tracking(&manager, &StartupManager::activeEnvTrackingChanged);
    QSignalSpy running(&manager, &StartupManager::serviceIsRunningChanged);
    // The log is cleared after the spies are set, so the contains checks below only see lines from
    // the tracking switches.
    LogCapture::clear();

    // Switching tracking on emits activeEnvTrackingChanged once, carrying true, and logs the call
    // at once.
    manager.setActiveEnvTracking(true);
    QVERIFY(manager.activeEnvTracking());
    QCOMPARE(tracking.count(), 1);
    QCOMPARE(tracking.at(0).at(0).toBool(), true);
    QVERIFY(LogCapture::contains("setActiveEnvTracking: true"));

    QVERIFY(StandInSystemRoot::controlService(true));
    // Up to three poll intervals are allowed for a tick to notice the start. The first emission
    // must carry true.
    QTRY_COMPARE_WITH_TIMEOUT(running.count(), 1, 3 * StartupManager::pollIntervalMs);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QVERIFY(manager.serviceIsRunning());

    manager.setActiveEnvTracking(false);
    QVERIFY(!manager.activeEnvTracking());
    QCOMPARE(tracking.count(), 2);
    QCOMPARE(tracking.at(1).at(0).toBool(), false);
    QVERIFY(LogCapture::contains("setActiveEnvTracking: false"));
}

void TestStartupManager::switchingTrackingToItsCurrentStateDoesNothing()
{
    StartupManager manager(*m_provider);
    QSignalSpy tracking(&manager, &StartupManager::activeEnvTrackingChanged);
    // On a fresh manager, tracking starts off, so the first call is a no-op and the second
    // switches tracking on. Log and spy are then cleared so that only the repeated call is
    // measured.
    manager.setActiveEnvTracking(false);
    manager.setActiveEnvTracking(true);
    LogCapture::clear();
    tracking.clear();

    // A repeated true must neither emit nor log, and it must leave tracking on.
    manager.setActiveEnvTracking(true);
    QCOMPARE(tracking.count(), 0);
    const auto lines = LogCapture::take();
    QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    QVERIFY(manager.activeEnvTracking());
}

void TestStartupManager::changesOutsideAreSeenOnlyWhileTracking()
{
    // The user switches the start entry off in the task manager while the window is hidden.
    setStartEntry(true, 0x02);
    StartupManager manager(*m_provider);
    QVERIFY(manager.appAutoStartEnabled());
    QSignalSpy app(&manager, &StartupManager::appAutoStartEnabledChanged);

    // The approval record changes while tracking is off, so the manager keeps its stale true
    // through a whole poll interval.
    setStartEntry(true, 0x03);
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    QVERIFY(manager.appAutoStartEnabled());
    QCOMPARE(app.count(), 0);

    // Turning tracking on re-reads the machine synchronously: the value flips to false before
    // setActiveEnvTracking returns, and exactly one signal carries false.
    manager.setActiveEnvTracking(true);
    QVERIFY(!manager.appAutoStartEnabled()); // at once, not at the next tick
    QCOMPARE(app.count(), 1);
    QCOMPARE(app.at(0).at(0).toBool(), false);
}

void TestStartupManager::signalsCarryNewValuesInPropertyOrder()
{
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Demand), P::Error::Success);
    StartupManager manager(*m_provider);
    // Tracking is switched on before the lambdas are connected, so the immediate refresh on
    // switching does not reach order.
    manager.setActiveEnvTracking(true);
    QStringList order;
    connect(&manager, &StartupManager::appAutoStartEnabledChanged, this,
            [&](bool value) { order << QStringLiteral("app=%1").arg(value); });
    connect(&manager, &StartupManager::serviceAutoStartEnabledChanged, this,
            [&](bool value) { order << QStringLiteral("serviceAutoStart=%1").arg(value); });
    connect(&manager, &StartupManager::serviceIsRunningChanged, this,
            [&](bool value) { order << QStringLiteral("running=%1").arg(value); });

    // All three change between two ticks.
    QVERIFY(StandInSystemRoot::controlService(true));
    QVERIFY(StandInSystemRoot::changeStartType(P::StartType::Automatic));
    setStartEntry(true, 0x02);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 3 * StartupManager::pollIntervalMs);
    // All three changes are picked up by one tick. Their signals arrive in the order app, service
    // autostart, running, each carrying the new value. A bool passed to arg prints as 1.
    QCOMPARE(order, (QStringList {"app=1", "serviceAutoStart=1", "running=1"}));

    // Nothing changes: nothing is emitted on later ticks.
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    // Later ticks compare against the stored values and emit nothing when the machine is
    // unchanged.
    QCOMPARE(order.size(), 3);
}

void TestStartupManager::unanswerableQueriesCountAsFalse()
{
    // No service installed, no start entry: every query fails or says no.
    StartupManager manager(*m_provider);
    QVERIFY(!manager.appAutoStartEnabled());
    QVERIFY(!manager.serviceAutoStartEnabled());
    QVERIFY(!manager.serviceIsRunning());
    // With the service missing, both the running query and the start-type query fail. Each failure
    // is logged, and each property reads false rather than raising an error.
    QVERIFY(LogCapture::contains("isServiceRunning  -- OpenServiceW failed"));
    QVERIFY(LogCapture::contains("getServiceStartType failed OpenServiceW -- "));
}

void TestStartupManager::settersOnlyAsk_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("controlLine");

    QTest::newRow("service running") << "serviceIsRunning" << "setServiceIsRunning: true"
                                     << "start\tCorvoVPN-Service\t0\n";
    QTest::newRow("service autostart") << "serviceAutoStartEnabled" << "setServiceAutoStartEnabled: true"
                                       << "set-automatic\tCorvoVPN-Service\t0\n";
}

void TestStartupManager::settersOnlyAsk()
{
    QFETCH(QString, property);
    QFETCH(QString, logLine);
    QFETCH(QString, controlLine);

    QCOMPARE(StandInSystemRoot::installService(P::StartType::Demand), P::Error::Success);
    StartupManager manager(*m_provider);
    manager.setActiveEnvTracking(true);
    // The spy is given a string signature: the property's notify signal is looked up by name and
    // prefixed with "2", the marker Qt's SIGNAL macro adds. This lets one test watch whichever
    // property the row names.
    QSignalSpy changed(&manager, manager.metaObject()->property(manager.metaObject()->indexOfProperty(qPrintable(property)))
                                     .notifySignal()
                                     .methodSignature()
                                     .prepend("2"));
    LogCapture::clear();

    QVERIFY(manager.setProperty(qPrintable(property), true));
    // Asked, done on the machine, but not shown yet.
    QCOMPARE(manager.property(qPrintable(property)).toBool(), false);
    QCOMPARE(changed.count(), 0);
    QVERIFY(LogCapture::contains(logLine.toStdString()));
    // An exact comparison of the control log proves that the setter made exactly one request.
    QCOMPARE(m_root->readLog("service-control.log"), controlLine);

    // The next poll shows it.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 3 * StartupManager::pollIntervalMs);
    QCOMPARE(manager.property(qPrintable(property)).toBool(), true);
}

void TestStartupManager::settersIgnoreTheCurrentValue_data()
{
    QTest::addColumn<QString>("property");
    QTest::newRow("appAutoStartEnabled") << "appAutoStartEnabled";
    QTest::newRow("serviceAutoStartEnabled") << "serviceAutoStartEnabled";
    QTest::newRow("serviceIsRunning") << "serviceIsRunning";
}

// Every property starts true here, and setting true again must do nothing: no log line, no new
// control-log entry and no shell launch.
void TestStartupManager::settersIgnoreTheCurrentValue()
{
    QFETCH(QString, property);

    setStartEntry(true, 0x02);
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Automatic), P::Error::Success);
    QVERIFY(StandInSystemRoot::controlService(true));
    StartupManager manager(*m_provider);
    QVERIFY(manager.property(qPrintable(property)).toBool());
    LogCapture::clear();
    // The log is snapshotted because controlService during setup has already written to it.
    const QString controlBefore = m_root->readLog("service-control.log");

    QVERIFY(manager.setProperty(qPrintable(property), true));
    const auto lines = LogCapture::take();
    QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    QCOMPARE(m_root->readLog("service-control.log"), controlBefore);
    QCOMPARE(m_root->readLog("shell-launches.log"), QString());
}

void TestStartupManager::serviceChangeWithoutRightsGoesThroughElevatedPowerShell()
{
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Automatic), P::Error::Success);
    S::setMarker(S::Marker::NotElevated, true);
    StartupManager manager(*m_provider);
    manager.setActiveEnvTracking(true);
    QVERIFY(manager.serviceAutoStartEnabled());

    // The direct change fails with access denied, so the setter launches PowerShell through runas
    // to set the startup type to Manual. The property only drops to false once a poll sees the new
    // start type.
    manager.setServiceAutoStartEnabled(false);
    QVERIFY(LogCapture::contains("setServiceState -- OpenServiceW failed Access is denied."));
    QCOMPARE(m_root->readLog("shell-launches.log"),
             QString("runas\tPowerShell\tSet-Service -Name CorvoVPN-Service -StartupType Manual\n"));
    // The extra 2000 ms covers the elevated launch on top of three poll intervals.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.serviceAutoStartEnabled(), 3 * StartupManager::pollIntervalMs + 2000);

    // The user declines the consent prompt: nothing changes, the property keeps following the machine.
    S::setMarker(S::Marker::ConsentDeclined, true);
    // With consent declined, the elevation failure is logged and the service stays stopped, so
    // after a full poll the property still follows the machine and reads false.
    manager.setServiceIsRunning(true);
    QVERIFY(LogCapture::contains("runElevationToAdmin failed -- The operation was canceled by the user."));
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    QVERIFY(!manager.serviceIsRunning());
}

void TestStartupManager::appAutostartChangeWithoutServiceIsDroppedWithAWarning()
{
    StartupManager manager(*m_provider);
    manager.setActiveEnvTracking(true);
    QSignalSpy app(&manager, &StartupManager::appAutoStartEnabledChanged);
    LogCapture::clear();

    // Without a service API, the call produces exactly two captured lines: a debug line for the
    // request and a warning that the change is ignored. The registry stays untouched, so no poll
    // ever turns the property true or emits.
    manager.setAppAutoStartEnabled(true);
    const auto lines = LogCapture::take();
    QCOMPARE(lines.size(), 2u);
    QVERIFY2(lines[0].find("[Debug   ]") != std::string::npos && lines[0].find("setAppAutoStartEnabled: true") != std::string::npos,
             lines[0].c_str());
    QVERIFY2(lines[1].find("[Warn    ]") != std::string::npos
                 && lines[1].find("ServiceApi is not available! Ignoring appAutoStartEnabled change.") != std::string::npos,
             lines[1].c_str());
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    QVERIFY(!manager.appAutoStartEnabled());
    QCOMPARE(app.count(), 0);
}

void TestStartupManager::qmlSingletonReadsAndWrites()
{
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Demand), P::Error::Success);
    StartupManager manager(*m_provider);
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The inline component binds running to the singleton's serviceIsRunning and writes it
        // from start(). The qrc URL only names the component; nothing is loaded from it.
        component.setData("import QtQml 2.15\nimport corvo 1.0\n"
                          "QtObject { property bool running: StartupManager.serviceIsRunning;"
                          "           function start() { StartupManager.serviceIsRunning = true } }",
                          QUrl("qrc:/test.qml"));
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("running").toBool(), false);
        // The QML write goes through the setter, which only asks the machine. The binding stays
        // false until tracking is switched on and a poll reads the running service back.
        QMetaObject::invokeMethod(object.get(), "start");
        manager.setActiveEnvTracking(true);
        QTRY_COMPARE_WITH_TIMEOUT(object->property("running").toBool(), true, 3 * StartupManager::pollIntervalMs);
    }
    // The engine never owned the program's object.
    QCOMPARE(StartupManager::instance(), &manager);
    QVERIFY(manager.serviceIsRunning());
}

QTEST_MAIN(TestStartupManager)
#include "tst_StartupManager.moc"
