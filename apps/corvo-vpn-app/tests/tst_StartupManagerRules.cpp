// When the program starts the VPN service: at start-up unless started to the tray, when the window
// becomes visible, and two seconds after the service stopped while the window can be seen. The service
// is a process of the platform stand-in; every start request shows in its control log.

#include "StartupManager/ServiceStartRules.h"
#include "StartupManager/StartupManager.h"

#include <ALog/Testing/LogCapture.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/StandIn.h>
#include <WinUtils/tests/support/StandInSystemRoot.h>

#include <QWindow>
#include <QtTest>

using ALog::Testing::LogCapture;
namespace P = WinPlatform;
using WinPlatformTesting::StandInSystemRoot;

namespace {

// Long enough for a poll to notice a change and the re-check after a stop to run.
constexpr int kNoticeMs = StartupManager::pollIntervalMs + ServiceStartRules::recheckDelayMs + 2000;

bool serviceRunsNow()
{
    return StandInSystemRoot::servicePid() != 0;
}

} // namespace

// Every test installs an automatic-start service whose process is sleep 60, so a started service
// keeps running for the whole test. The rules object lives on each test's stack, while the manager
// and the window live in fields that cleanup drops.
class TestStartupManagerRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpAsksForTheServiceUnlessInTheTray_data();
    void startUpAsksForTheServiceUnlessInTheTray();
    void visibilitySwitchesTrackingAndStartsTheService();
    void stopWhileMinimisedWaitsForTheWindow();
    void stopWhileInTheTrayIsOnlyLogged();
    void stopAndRestartWithinTheDelay();
    void withoutAWindowNothingIsStarted();

private:
    int startRequests() const;
    QString mainLines();

    QScopedPointer<StandInSystemRoot> m_root;
    QScopedPointer<ServiceApiReplicaProvider> m_provider;
    QScopedPointer<StartupManager> m_manager;
    QScopedPointer<QWindow> m_window;
};

void TestStartupManagerRules::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    LogCapture::install();
}

void TestStartupManagerRules::init()
{
    m_root.reset(new StandInSystemRoot);
    QVERIFY(m_root->isValid());
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Automatic, "/bin/sleep", {"60"}), P::Error::Success);

    m_provider.reset(new ServiceApiReplicaProvider(QUrl(QStringLiteral("tcp://127.0.0.1:1"))));
    m_window.reset(new QWindow);
    // The window is created hidden; each test decides whether and how to show it.
    m_window->resize(200, 100);
    LogCapture::clear();
}

void TestStartupManagerRules::cleanup()
{
    m_manager.reset(); // also drops pending re-checks
    m_window.reset();
    m_provider.reset();
    m_root.reset();
}

int TestStartupManagerRules::startRequests() const
{
    return m_root->readLog(QStringLiteral("service-control.log")).count(QStringLiteral("start\tCorvoVPN-Service\t"));
}

// Keeps only captured lines carrying the Main tag and joins them with newlines, so the checks
// below look only at what the rules logged.
QString TestStartupManagerRules::mainLines()
{
    QStringList lines;
    for (const auto& line : LogCapture::take()) {
        if (line.find("[Main ") != std::string::npos)
            lines << QString::fromStdString(line);
    }
    return lines.join('\n');
}

void TestStartupManagerRules::startUpAsksForTheServiceUnlessInTheTray_data()
{
    QTest::addColumn<bool>("trayMinimized");
    QTest::addColumn<bool>("serviceRunning");
    QTest::addColumn<int>("expectedStartRequests");

    // In the running row, the one expected request is the test's own start before the manager
    // exists. The rules add none because the service already runs.
    QTest::newRow("normal start, service stopped: started once") << false << false << 1;
    QTest::newRow("started to the tray, service stopped: left alone") << true << false << 0;
    QTest::newRow("normal start, service running: nothing to do") << false << true << 1; // the outside start only
}

void TestStartupManagerRules::startUpAsksForTheServiceUnlessInTheTray()
{
    QFETCH(bool, trayMinimized);
    QFETCH(bool, serviceRunning);
    QFETCH(int, expectedStartRequests);

    if (serviceRunning)
        QVERIFY(StandInSystemRoot::controlService(true));
    m_manager.reset(new StartupManager(*m_provider));
    if (!trayMinimized)
        m_window->show(); // start-up shows the window before it sets up the rules
    // In every row, constructing the rules switches tracking on, whether or not the window is
    // shown.
    ServiceStartRules rules(*m_manager, m_window.get(), trayMinimized);

    QVERIFY(m_manager->activeEnvTracking());
    QCOMPARE(startRequests(), expectedStartRequests);
    QTest::qWait(kNoticeMs); // later polls and re-checks ask nothing more
    QCOMPARE(startRequests(), expectedStartRequests);
    // Afterwards the service runs unless the program started to the tray with the service stopped,
    // and the manager's value agrees with the machine.
    QCOMPARE(serviceRunsNow(), !trayMinimized || serviceRunning);
    QCOMPARE(m_manager->serviceIsRunning(), serviceRunsNow());
}

void TestStartupManagerRules::visibilitySwitchesTrackingAndStartsTheService()
{
    m_manager.reset(new StartupManager(*m_provider));
    // Starting to the tray with a hidden window switches tracking on but makes no start request.
    ServiceStartRules rules(*m_manager, m_window.get(), true);
    QVERIFY(m_manager->activeEnvTracking());
    QCOMPARE(startRequests(), 0);

    // Becoming visible makes exactly one start request, and a later poll then reports the service
    // running.
    m_window->show();
    QTRY_VERIFY(m_window->visibility() == QWindow::Windowed);
    QCOMPARE(startRequests(), 1);
    QVERIFY(m_manager->activeEnvTracking());
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->serviceIsRunning(), kNoticeMs);

    // Hiding and minimising both switch tracking off. Maximising switches it back on without a new
    // request, because the service is already running.
    m_window->hide();
    QTRY_VERIFY(!m_manager->activeEnvTracking());
    m_window->showMinimized();
    QTRY_VERIFY(m_window->visibility() == QWindow::Minimized);
    QVERIFY(!m_manager->activeEnvTracking());
    m_window->showMaximized();
    QTRY_VERIFY(m_manager->activeEnvTracking());
    QCOMPARE(startRequests(), 1); // running already: not asked again
}

void TestStartupManagerRules::stopWhileMinimisedWaitsForTheWindow()
{
    QVERIFY(StandInSystemRoot::controlService(true));
    m_manager.reset(new StartupManager(*m_provider));
    m_window->show();
    ServiceStartRules rules(*m_manager, m_window.get(), false);
    m_window->showMinimized();
    QTRY_VERIFY(m_window->visibility() == QWindow::Minimized);
    const int before = startRequests();

    // While minimised, the stop goes unnoticed for a poll and a re-check delay: no request is made
    // and the service stays down.
    QVERIFY(StandInSystemRoot::controlService(false));
    QTest::qWait(kNoticeMs);
    QVERIFY(!serviceRunsNow());
    QCOMPARE(startRequests(), before);

    // Restored: the stop is noticed and, the window being visible, the service is started.
    m_window->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(startRequests() == before + 1, kNoticeMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->serviceIsRunning(), kNoticeMs);
    QVERIFY(mainLines().contains("Service is not running, starting..."));
}

void TestStartupManagerRules::stopWhileInTheTrayIsOnlyLogged()
{
    QVERIFY(StandInSystemRoot::controlService(true));
    m_manager.reset(new StartupManager(*m_provider));
    // Started to the tray with a running service: a stop is noticed by the poll but, with the
    // window hidden, the re-check only logs it.
    ServiceStartRules rules(*m_manager, m_window.get(), true);
    const int before = startRequests();
    QSignalSpy running(m_manager.get(), &StartupManager::serviceIsRunningChanged);
    LogCapture::clear();

    QVERIFY(StandInSystemRoot::controlService(false));
    QTRY_COMPARE_WITH_TIMEOUT(running.count(), 1, kNoticeMs);
    QTest::qWait(ServiceStartRules::recheckDelayMs + 500);
    const QString lines = mainLines();
    QVERIFY2(lines.contains("handleServiceStatus") && lines.contains("Service is not running, but window is hidden"),
             qPrintable(lines));
    QCOMPARE(startRequests(), before);

    // Showing the window afterwards makes the single start request that the hidden state held
    // back.
    m_window->show();
    QTRY_COMPARE(startRequests(), before + 1);
}

void TestStartupManagerRules::stopAndRestartWithinTheDelay()
{
    QVERIFY(StandInSystemRoot::controlService(true));
    m_manager.reset(new StartupManager(*m_provider));
    m_window->show();
    ServiceStartRules rules(*m_manager, m_window.get(), false);
    QSignalSpy running(m_manager.get(), &StartupManager::serviceIsRunningChanged);
    LogCapture::clear();

    QVERIFY(StandInSystemRoot::controlService(false));
    QTRY_COMPARE_WITH_TIMEOUT(running.count(), 1, kNoticeMs);
    QTRY_VERIFY(!serviceRunsNow());
    // The service is back before the re-check fires, so the re-check logs that it is running and
    // makes no request.
    QVERIFY(StandInSystemRoot::controlService(true)); // back before the re-check
    const int before = startRequests();
    QTest::qWait(ServiceStartRules::recheckDelayMs + 500);

    const QString lines = mainLines();
    QVERIFY2(lines.contains("Service is running"), qPrintable(lines));
    QVERIFY2(!lines.contains("Service is not running"), qPrintable(lines));
    QCOMPARE(startRequests(), before);
}

void TestStartupManagerRules::withoutAWindowNothingIsStarted()
{
    m_manager.reset(new StartupManager(*m_provider));
    // With no window, the rules still switch tracking on, but no start request follows even across
    // a poll.
    ServiceStartRules rules(*m_manager, nullptr, false);
    QVERIFY(m_manager->activeEnvTracking());
    QTest::qWait(StartupManager::pollIntervalMs + 500);
    QCOMPARE(startRequests(), 0);
}

QTEST_MAIN(TestStartupManagerRules)
#include "tst_StartupManagerRules.moc"
