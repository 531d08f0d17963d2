// StartupManager end to end on Linux: the development service is the stand-in's "CorvoVPN-Service". It
// writes the start entry when asked through the service API, and the client stops it and starts it again
// through the stand-in's service control, as it would the real service.

#include "StartupManager/StartupManager.h"
#include "support/DevServiceFixture.h"

#include <ALog/Testing/LogCapture.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/StandIn.h>
#include <WinUtils/WinUtils.h>
#include <WinUtils/tests/support/StandInSystemRoot.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using ALog::Testing::LogCapture;
namespace P = WinPlatform;
namespace S = WinPlatform::StandIn;
using namespace DevServiceFixture;
using WinPlatformTesting::StandInSystemRoot;

namespace {

const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

// Reads a machine-wide registry value and returns it as a QVariant holding a QString or
// QByteArray. Any other result, such as a missing value, gives an invalid QVariant, which the
// disabling test checks with isValid().
QVariant registryValue(const QString& key, const QString& name)
{
    const auto value = WinUtils::readRegistryEntry(WinUtils::RegistryRoot::LocalMachine, key, name);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return *bytes;
    return {};
}

} // namespace

class TestStartupManagerService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serviceRecordsItselfWhileItRuns();
    void enablingRegistersTheDefaultCommand();
    void enablingUsesTheInstalledStartupCommand();
    void disablingSwitchesTheEntryOff();
    void clientStopsAndStartsTheService();

private:
    void startService();
    void waitForServiceApi();

    // Destroyed last in cleanup(), after the child process has been waited for.
    QScopedPointer<StandInSystemRoot> m_root;
    quint16 m_port = 0;
    // Only the process this test started. After clientStopsAndStartsTheService it is the finished
    // first process, not the one the client started again.
    QScopedPointer<QProcess> m_service;
    QScopedPointer<ServiceApiReplicaProvider> m_provider;
    QScopedPointer<StartupManager> m_manager;
};

// Sets the application name to the same string the tests use as the Run value name.
void TestStartupManagerService::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    LogCapture::install();
    // Stops the whole run at once when the service binary is missing, and names the expected path
    // in the failure message.
    QVERIFY2(QFileInfo::exists(serviceProgram()), qPrintable(serviceProgram()));
}

// The root comes first because the service's state file lives in it. The port is chosen before the
// service starts so that the service and the provider use the same one. Logs written during
// start-up are cleared so that each test sees only its own.
void TestStartupManagerService::init()
{
    m_root.reset(new StandInSystemRoot);
    QVERIFY(m_root->isValid());
    m_port = freeLoopbackPort();
    startService();
    m_provider.reset(new ServiceApiReplicaProvider(nodeUrl(m_port)));
    m_manager.reset(new StartupManager(*m_provider));
    m_manager->setActiveEnvTracking(true);
    LogCapture::clear();
}

// The manager holds a reference to *m_provider, so it goes first. The child is killed and waited
// for before the root is removed.
void TestStartupManagerService::cleanup()
{
    m_manager.reset();
    m_provider.reset();
    if (m_service) {
        m_service->kill();
        m_service->waitForFinished(serviceTimeoutMs);
    }
    m_service.reset();
    m_root.reset(); // also ends a service the client started, which is not our child
}

void TestStartupManagerService::startService()
{
    m_service.reset(new QProcess);
    // The service's stderr goes straight to the test output, while its stdout stays with the
    // QProcess.
    m_service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --init-delay 50 cuts the default 300 ms before the service reports itself initialised.
    m_service->start(serviceProgram(), {"--port", QString::number(m_port), "--state-file",
                                        m_root->filePath("usage.dat"), "--init-delay", "50"});
    QVERIFY(m_service->waitForStarted(serviceTimeoutMs));
}

void TestStartupManagerService::waitForServiceApi()
{
    // Polls until the provider holds a replica; clientStopsAndStartsTheService expects sa() to
    // return to nullptr once the service stops.
    QTRY_VERIFY_WITH_TIMEOUT(m_provider->sa() != nullptr, serviceTimeoutMs);
}

void TestStartupManagerService::serviceRecordsItselfWhileItRuns()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->serviceIsRunning(), serviceTimeoutMs);
    const auto entry = S::readService("CorvoVPN-Service");
    QVERIFY(entry);
    // The service record must carry this child's pid, the canonical program path and, among its
    // arguments, the port, so the service can later be started again the same way.
    QCOMPARE(entry->processId, static_cast<std::int64_t>(m_service->processId()));
    QCOMPARE(QString::fromStdString(entry->program), QFileInfo(serviceProgram()).canonicalFilePath());
    QVERIFY(std::find(entry->arguments.begin(), entry->arguments.end(), std::to_string(m_port)) != entry->arguments.end());

    // An orderly end clears the record; the definition stays for the next start.
    m_service->terminate();
    QVERIFY(m_service->waitForFinished(serviceTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->serviceIsRunning(), serviceTimeoutMs);
    // A process id of 0 is what marks the record as not running.
    QCOMPARE(S::readService("CorvoVPN-Service")->processId, std::int64_t(0));
    QVERIFY(!S::readService("CorvoVPN-Service")->program.empty());
}

void TestStartupManagerService::enablingRegistersTheDefaultCommand()
{
    waitForServiceApi();
    QVERIFY(!m_manager->appAutoStartEnabled());
    // Enabling is asynchronous: the getter stays false until the service answers, and exactly one
    // change signal follows.
    QSignalSpy app(m_manager.get(), &StartupManager::appAutoStartEnabledChanged);

    m_manager->setAppAutoStartEnabled(true);
    QVERIFY(!m_manager->appAutoStartEnabled()); // asked, not shown
    QTRY_COMPARE_WITH_TIMEOUT(app.count(), 1, serviceTimeoutMs);
    QVERIFY(m_manager->appAutoStartEnabled());

    // The default command is the quoted native path of the running binary plus --tray-minimized.
    // On Linux, toNativeSeparators leaves the slashes as they are.
    const QString expected = '"' + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + "\" --tray-minimized";
    QCOMPARE(registryValue(kRunKey, "CorvoVPN").toString(), expected);
    // A first byte of 0x02 is the enabled state that AutostartRequests::enable writes.
    QCOMPARE(registryValue(kApprovedKey, "CorvoVPN").toByteArray().left(1), QByteArray("\x02"));

    // Asking again for what is already so does nothing at all.
    LogCapture::clear();
    m_manager->setAppAutoStartEnabled(true);
    // An empty capture shows that the repeated request produced no log line on the client side.
    QVERIFY(LogCapture::take().empty());
}

void TestStartupManagerService::enablingUsesTheInstalledStartupCommand()
{
    // An installed StartupCommand under Software\CorvoVPN is written into the Run value word for
    // word, including --from-installer, instead of the default command.
    P::regSetString(P::RegistryRoot::LocalMachine, u"Software\\CorvoVPN", u"StartupCommand",
                    u"\"/opt/corvo/corvovpn-gui\" --tray-minimized --from-installer");
    waitForServiceApi();
    m_manager->setAppAutoStartEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->appAutoStartEnabled(), serviceTimeoutMs);
    QCOMPARE(registryValue(kRunKey, "CorvoVPN").toString(),
             QString("\"/opt/corvo/corvovpn-gui\" --tray-minimized --from-installer"));
}

void TestStartupManagerService::disablingSwitchesTheEntryOff()
{
    waitForServiceApi();
    m_manager->setAppAutoStartEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->appAutoStartEnabled(), serviceTimeoutMs);

    m_manager->setAppAutoStartEnabled(false);
    // Like enabling, the change only shows once the service has answered.
    QVERIFY(m_manager->appAutoStartEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->appAutoStartEnabled(), serviceTimeoutMs);
    // 0x03 is the switched-off state that AutostartRequests::disable writes.
    QCOMPARE(registryValue(kApprovedKey, "CorvoVPN").toByteArray().left(1), QByteArray("\x03"));
    QVERIFY(registryValue(kRunKey, "CorvoVPN").isValid()); // switched off, not removed
}

void TestStartupManagerService::clientStopsAndStartsTheService()
{
    waitForServiceApi();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->serviceIsRunning(), serviceTimeoutMs);

    m_manager->setServiceIsRunning(false);
    QVERIFY(m_service->waitForFinished(serviceTimeoutMs));
    // A normal exit shows the stop was orderly; killing the process would give CrashExit.
    QCOMPARE(m_service->exitStatus(), QProcess::NormalExit); // stopped in an orderly way, not killed
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->serviceIsRunning(), serviceTimeoutMs);
    // Once the replica is gone, the provider has noticed the lost connection.
    QTRY_VERIFY_WITH_TIMEOUT(m_provider->sa() == nullptr, serviceTimeoutMs);

    // Started again from its record, with the same arguments: the client reconnects to it.
    m_manager->setServiceIsRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->serviceIsRunning(), serviceTimeoutMs);
    const auto entry = S::readService("CorvoVPN-Service");
    // The new record must exist and carry a process id that differs from m_service's.
    QVERIFY(entry && entry->processId != m_service->processId());
    // The restart reuses the recorded arguments, including the port, so the same provider connects
    // again without being rebuilt.
    waitForServiceApi();
}

QTEST_MAIN(TestStartupManagerService)
#include "tst_StartupManagerService.moc"
