// WinUtils over the POSIX stand-in: registry reads and the start-entry check, service queries and
// actions, and the elevated PowerShell fallback carried out end to end by the PowerShell stand-in.

#include <WinUtils/WinUtils.h>

#include <ALog/Testing/LogCapture.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/StandIn.h>
#include <WinUtils/tests/support/StandInSystemRoot.h>

#include <QtTest>

using namespace WinUtils;
using ALog::Testing::LogCapture;
using WinPlatformTesting::joinedLines;
using WinPlatformTesting::StandInSystemRoot;
namespace P = WinPlatform;
namespace S = WinPlatform::StandIn;

// Qt Test suite that drives WinUtils against the WinPlatform::StandIn layer and checks both the
// values returned and the exact log lines they produce. Registry tests write values straight
// through the platform layer and then read them back through WinUtils. Service tests install and
// start a service through StandInSystemRoot before calling the WinUtils queries and actions.
// Elevation tests read back a launch log that records every shell launch. Before each test, init
// builds a fresh root, clears CORVO_ELEVATED and empties the log capture, and cleanup destroys the
// root again, so no test sees state left by an earlier one.
Q_DECLARE_METATYPE(WinUtils::RegistryRoot)
Q_DECLARE_METATYPE(WinUtils::ServiceAction)
Q_DECLARE_METATYPE(WinUtils::RegistryEntryStatus)

namespace {

// The registry tests store "Value" under this key, and its text appears verbatim in the expected
// error lines, so any change here also means changing those strings.
const QString kCorvoKey = QStringLiteral("Software\\CorvoVPN");
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// isAppAutostartEnabled is expected to consult both the Run key and this approval key; when the
// approval value is missing, the logged path is this key.
const QString kApprovedKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
// The same name is passed to WinUtils and spelled out inside the expected PowerShell command
// lines.
const std::wstring kService = L"CorvoVPN-Service";

// Writes through the platform layer by casting the WinUtils root to the platform enum. A failed
// QCOMPARE returns only from this helper, so the calling test records the failure but goes on
// running.
void setValue(RegistryRoot root, const QString& key, const QString& name, std::uint32_t type, const QByteArray& bytes)
{
    QCOMPARE(P::regSetValue(static_cast<P::RegistryRoot>(root), key.toStdU16String(), name.toStdU16String(), type,
                            bytes.constData(), static_cast<std::uint32_t>(bytes.size())),
             P::Error::Success);
}

QByteArray utf16(const QString& text)
{
    // QString::utf16() is NUL-terminated, so the byte count is (size + 1) * 2 and includes the
    // terminator; "ab" gives 6 bytes, in host byte order.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}

bool anyLineContains(const std::vector<std::string>& lines, const QString& text)
{
    // Converts the text to UTF-8 once and searches each captured line for it as a substring. The
    // result is true on the first match and false for an empty vector.
    const QByteArray wanted = text.toUtf8();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(wanted.constData()) != std::string::npos; });
}

} // namespace

class TestWinUtils : public QObject
{
    Q_OBJECT

private slots:
    // The log capture is installed once for the whole run; init only clears it between tests.
    void initTestCase() { LogCapture::install(); }
    void init();
    void cleanup();

    // Each _data slot builds a table, and QtTest runs the slot of the same name once per row.
    void readRegistryEntryByType_data();
    void readRegistryEntryByType();
    void checkRegistryEntryStatus_data();
    void checkRegistryEntryStatus();
    void appAutostart_data();
    void appAutostart();

    void serviceQueries_data();
    void serviceQueries();
    void serviceQueryFailures_data();
    void serviceQueryFailures();

    void setServiceStateActsOnlyWhenNeeded_data();
    void setServiceStateActsOnlyWhenNeeded();
    void setServiceStateFailures_data();
    void setServiceStateFailures();
    void stoppingServiceNeedsNoSecondStop_data();
    void stoppingServiceNeedsNoSecondStop();

    void powerShellCommandLines_data();
    void powerShellCommandLines();
    void nonElevatedChangeFallsBackToElevatedPowerShell();
    void declinedConsentFailsWithTheSystemText();
    void elevatedProcessLaunchesWithOpen();
    void unknownActionsAreRefused();

private:
    // Services are installed through static StandInSystemRoot calls, and by default the program is
    // /bin/sleep, so a started service keeps running.
    void installService(std::uint32_t startType, const std::string& program = "/bin/sleep");
    void startInstalledService();
    std::int64_t servicePid() const;
    QString launches() const;

    // Rebuilt in init and released in cleanup, so each test function and each data row gets its
    // own registry, services and logs.
    QScopedPointer<StandInSystemRoot> m_root;
};

void TestWinUtils::init()
{
    m_root.reset(new StandInSystemRoot);
    QVERIFY(m_root->isValid());
    // Clears the variable so that a value set earlier in the process cannot leak into this test.
    qunsetenv("CORVO_ELEVATED");
    // Drops the lines logged during earlier tests and setup, so that LogCapture::take() returns
    // only what this test produced.
    LogCapture::clear();
}

void TestWinUtils::cleanup()
{
    m_root.reset();
}

void TestWinUtils::installService(std::uint32_t startType, const std::string& program)
{
    QCOMPARE(StandInSystemRoot::installService(startType, program), P::Error::Success);
}

void TestWinUtils::startInstalledService()
{
    // Passing true asks for a start; stoppingServiceNeedsNoSecondStop passes false to send a stop.
    QVERIFY(StandInSystemRoot::controlService(true));
}

std::int64_t TestWinUtils::servicePid() const
{
    // The PID lets tests prove that a running service was not restarted, and lets them read its
    // /proc status.
    return StandInSystemRoot::servicePid();
}

QString TestWinUtils::launches() const
{
    // Each launch is one line of tab-separated fields (verb, program, arguments), as the expected
    // strings below show; an empty log means no launch happened.
    return m_root->readLog(QStringLiteral("shell-launches.log"));
}

// ------------------------------------------------------------------------------------------------ registry

void TestWinUtils::readRegistryEntryByType_data()
{
    QTest::addColumn<RegistryRoot>("root");
    QTest::addColumn<int>("storedType"); // -1: nothing stored
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("expected"); // QString, QByteArray, or invalid for "nothing"
    QTest::addColumn<QString>("errorLine"); // empty: no error line expected

    // Six bytes with embedded NULs, so the size must be given explicitly rather than taken from
    // strlen.
    const QByteArray binary("\x02\x00\x00\x00\x10\x20", 6);
    // This path fragment is shared by every expected error line in this table.
    const QString path = "Path: \"Software\\CorvoVPN\", key: \"Value\"";
    QTest::newRow("string") << RegistryRoot::LocalMachine << 1 << utf16("\"C:\\Corvo\\gui.exe\" --tray-minimized")
                            << QVariant(QString("\"C:\\Corvo\\gui.exe\" --tray-minimized")) << QString();
    // The data holds a NUL unit before the trailing 'c', so reading stops there and yields "ab".
    QTest::newRow("string ends at its first NUL")
        << RegistryRoot::LocalMachine << 1 << QByteArray("a\0b\0\0\0c\0\0\0", 10) << QVariant(QString("ab")) << QString();
    QTest::newRow("binary, exactly its size") << RegistryRoot::LocalMachine << 3 << binary << QVariant(binary) << QString();
    QTest::newRow("empty binary") << RegistryRoot::LocalMachine << 3 << QByteArray() << QVariant(QByteArray()) << QString();
    // The value exists, but its type is not accepted: the result is monostate and exactly one
    // error line carrying the code shown.
    QTest::newRow("number") << RegistryRoot::LocalMachine << 4 << QByteArray("\x07\x00\x00\x00", 4) << QVariant()
                            << "Failed to get registry value type and size! " + path + ", error code: 1630";
    QTest::newRow("expandable string is not expanded nor accepted")
        << RegistryRoot::LocalMachine << 2 << utf16("%SystemRoot%") << QVariant()
        << "Failed to get registry value type and size! " + path + ", error code: 1630";
    QTest::newRow("missing") << RegistryRoot::LocalMachine << -1 << QByteArray() << QVariant()
                             << "Missing registry value! " + path;
    // Values are only ever stored under LocalMachine, so a CurrentUser lookup finds nothing and
    // logs a plain missing-value line.
    QTest::newRow("other root") << RegistryRoot::CurrentUser << -1 << QByteArray() << QVariant()
                                << "Missing registry value! " + path;
    // A root built from an integer takes a different error path from a missing value, with its own
    // error code.
    QTest::newRow("no root") << static_cast<RegistryRoot>(5) << -1 << QByteArray() << QVariant()
                             << "Failed to get registry value type and size! " + path + ", error code: 6";
}

void TestWinUtils::readRegistryEntryByType()
{
    QFETCH(RegistryRoot, root);
    QFETCH(int, storedType);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);
    QFETCH(QString, errorLine);

    // The value is always written under LocalMachine, whatever the root column says, so rows with
    // another root test that lookups stay within their root.
    if (storedType >= 0)
        setValue(RegistryRoot::LocalMachine, kCorvoKey, "Value", static_cast<std::uint32_t>(storedType), stored);

    const RegistryValue value = readRegistryEntry(root, kCorvoKey, "Value");
    const auto lines = LogCapture::take();
    // The variant type of the expected value picks the check: QString, QByteArray, or an invalid
    // QVariant meaning the result must be monostate.
    if (expected.userType() == QMetaType::QString) {
        QVERIFY(std::holds_alternative<QString>(value));
        QCOMPARE(std::get<QString>(value), expected.toString());
    } else if (expected.userType() == QMetaType::QByteArray) {
        QVERIFY(std::holds_alternative<QByteArray>(value));
        QCOMPARE(std::get<QByteArray>(value), expected.toByteArray());
    } else {
        QVERIFY(std::holds_alternative<std::monostate>(value));
    }
    if (errorLine.isEmpty()) {
        QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    } else {
        // Exactly one line is required, at Error level, containing the expected text.
        QCOMPARE(lines.size(), 1u);
        QVERIFY2(anyLineContains(lines, "[Error   ]"), qPrintable(joinedLines(lines)));
        QVERIFY2(anyLineContains(lines, errorLine), qPrintable(joinedLines(lines)));
    }
}

void TestWinUtils::checkRegistryEntryStatus_data()
{
    QTest::addColumn<RegistryRoot>("root");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<RegistryEntryStatus>("expected");
    QTest::addColumn<bool>("logged");

    QTest::newRow("string") << RegistryRoot::LocalMachine << 1 << RegistryEntryStatus::Exists << false;
    // Only existence counts here, so a number type reads as Exists, although readRegistryEntry
    // rejects that same type.
    QTest::newRow("number: any type counts") << RegistryRoot::LocalMachine << 4 << RegistryEntryStatus::Exists << false;
    QTest::newRow("missing, silently") << RegistryRoot::LocalMachine << -1 << RegistryEntryStatus::Missing << false;
    // An invalid root gives Error and, unlike Missing, produces exactly one log line.
    QTest::newRow("no root") << static_cast<RegistryRoot>(-3) << 1 << RegistryEntryStatus::Error << true;
}

void TestWinUtils::checkRegistryEntryStatus()
{
    QFETCH(RegistryRoot, root);
    QFETCH(int, storedType);
    QFETCH(RegistryEntryStatus, expected);
    QFETCH(bool, logged);

    // Every row stores the same four bytes, because only whether a value exists matters to this
    // check.
    if (storedType >= 0)
        setValue(RegistryRoot::LocalMachine, kCorvoKey, "Value", static_cast<std::uint32_t>(storedType),
                 QByteArray("\x01\x00\x00\x00", 4));
    QCOMPARE(WinUtils::checkRegistryEntryStatus(root, kCorvoKey, "Value"), expected);
    const auto lines = LogCapture::take();
    // The failure line must appear exactly when the row expects logging, and no other lines may
    // appear.
    QCOMPARE(anyLineContains(lines, "Failed to check registry value existence! Path: \"Software\\CorvoVPN\", key: \"Value\""),
             logged);
    QCOMPARE(lines.size(), logged ? 1u : 0u);
}

void TestWinUtils::appAutostart_data()
{
    QTest::addColumn<RegistryRoot>("root");
    QTest::addColumn<bool>("runEntry");
    QTest::addColumn<int>("approvalType"); // -1: no approval value
    QTest::addColumn<QByteArray>("approval");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("errorLine");

    // Twelve-byte approval payloads; the row names below say which one counts as enabled and which
    // as switched off.
    const QByteArray enabled("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    const QByteArray switchedOff("\x03\x00\x00\x00\x5e\x1c\x8c\x47\x63\x12\xdb\x01", 12);
    const auto lm = RegistryRoot::LocalMachine;
    // Without a Run entry the result is false even with an enabled approval, so both values are
    // required.
    QTest::newRow("no start entry") << lm << false << 3 << enabled << false << QString();
    QTest::newRow("enabled (0x02)") << lm << true << 3 << enabled << true << QString();
    QTest::newRow("switched off in the task manager (0x03)") << lm << true << 3 << switchedOff << false << QString();
    // The Run entry alone is not enough: a missing approval value gives false and logs the
    // approval path.
    QTest::newRow("no approval value") << lm << true << -1 << QByteArray() << false
                                       << "Missing registry value! Path: \"" + kApprovedKey + "\", key: \"CorvoVPN\"";
    // An empty approval value and an approval stored as text both give false without logging
    // anything.
    QTest::newRow("empty approval value") << lm << true << 3 << QByteArray() << false << QString();
    QTest::newRow("approval as text") << lm << true << 1 << QByteArray("\x02\x00\x00\x00", 4) << false << QString();
    // An invalid root makes the whole check fail with a generic line instead of a missing-value
    // line.
    QTest::newRow("no root") << static_cast<RegistryRoot>(9) << true << 3 << enabled << false
                             << "Failed to check if the app is set to start on system startup!";
}

void TestWinUtils::appAutostart()
{
    QFETCH(RegistryRoot, root);
    QFETCH(bool, runEntry);
    QFETCH(int, approvalType);
    QFETCH(QByteArray, approval);
    QFETCH(bool, expected);
    QFETCH(QString, errorLine);

    // The command line stored in the Run entry is not compared by any row; only the presence of
    // the entry matters.
    if (runEntry)
        setValue(RegistryRoot::LocalMachine, kRunKey, "CorvoVPN", 1, utf16("\"/opt/corvo/gui\" --tray-minimized"));
    if (approvalType >= 0)
        setValue(RegistryRoot::LocalMachine, kApprovedKey, "CorvoVPN", static_cast<std::uint32_t>(approvalType), approval);

    QCOMPARE(isAppAutostartEnabled(root, "CorvoVPN"), expected);
    const auto lines = LogCapture::take();
    // Unlike readRegistryEntryByType, a row with an error line checks only that the line is
    // present, not how many lines there are.
    if (errorLine.isEmpty())
        QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    else
        QVERIFY2(anyLineContains(lines, errorLine), qPrintable(joinedLines(lines)));
}

// ------------------------------------------------------------------------------------------------ services

void TestWinUtils::serviceQueries_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("autoStart");

    // Start types follow the row names (2 automatic, 3 manual, 4 disabled), and only the automatic
    // rows expect autoStart.
    QTest::newRow("automatic, stopped") << 2 << false << true;
    QTest::newRow("automatic, running") << 2 << true << true;
    QTest::newRow("manual, running") << 3 << true << false;
    QTest::newRow("disabled, stopped") << 4 << false << false;
}

void TestWinUtils::serviceQueries()
{
    QFETCH(int, startType);
    QFETCH(bool, running);
    QFETCH(bool, autoStart);

    installService(static_cast<std::uint32_t>(startType));
    if (running)
        startInstalledService();
    // Queries need no administrator rights.
    S::setMarker(S::Marker::NotElevated, true);

    // With the not-elevated marker set, the state must read 4 when running and 1 when stopped,
    // with no failure.
    QCOMPARE(getServiceState(kService), std::optional<std::uint32_t>(running ? 4u : 1u));
    QCOMPARE(isServiceRunning(kService), std::optional<bool>(running));
    QCOMPARE(isServiceAutoStart(kService), std::optional<bool>(autoStart));
    const auto lines = LogCapture::take();
    // A successful query must log nothing.
    QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
}

void TestWinUtils::serviceQueryFailures_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("managerDenied");
    QTest::addColumn<QString>("stateLine");
    QTest::addColumn<QString>("startTypeLine");

    QTest::newRow("service not installed")
        << false << false
        << "isServiceRunning  -- OpenServiceW failed The specified service does not exist as an installed service."
        << "getServiceStartType failed OpenServiceW -- The specified service does not exist as an installed service.";
    // The service is installed here, so the failure can only come from the denied control manager.
    QTest::newRow("control manager refused") << true << true << "isServiceRunning  -- OpenSCManager failed Access is denied."
                                             << "getServiceStartType failed OpenSCManager -- Access is denied.";
}

void TestWinUtils::serviceQueryFailures()
{
    QFETCH(bool, installed);
    QFETCH(bool, managerDenied);
    QFETCH(QString, stateLine);
    QFETCH(QString, startTypeLine);

    if (installed)
        installService(P::StartType::Automatic);
    S::setMarker(S::Marker::DenyServiceManager, managerDenied);

    // All three queries return nullopt.
    QCOMPARE(getServiceState(kService), std::nullopt);
    QCOMPARE(isServiceRunning(kService), std::nullopt);
    QCOMPARE(isServiceAutoStart(kService), std::nullopt);
    const auto lines = LogCapture::take();
    // Three calls give exactly three lines. One carries the isServiceRunning tag and another the
    // getServiceStartType tag; only their presence among the three is checked.
    QCOMPARE(lines.size(), 3u);
    QVERIFY2(anyLineContains(lines, stateLine), qPrintable(joinedLines(lines)));
    QVERIFY2(anyLineContains(lines, startTypeLine), qPrintable(joinedLines(lines)));
}

void TestWinUtils::setServiceStateActsOnlyWhenNeeded_data()
{
    QTest::addColumn<ServiceAction>("action");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<int>("startTypeBefore");
    QTest::addColumn<bool>("runningAfter");
    QTest::addColumn<int>("startTypeAfter");

    // The "nothing to do" rows, together with the PID check, show that an action already in effect
    // is skipped rather than repeated.
    QTest::newRow("start a stopped service") << ServiceAction::Start << false << 3 << true << 3;
    QTest::newRow("start a running one: nothing to do") << ServiceAction::Start << true << 3 << true << 3;
    QTest::newRow("stop a running service") << ServiceAction::Stop << true << 2 << false << 2;
    QTest::newRow("stop a stopped one: nothing to do") << ServiceAction::Stop << false << 2 << false << 2;
    QTest::newRow("enable autostart") << ServiceAction::EnableAutostart << false << 3 << false << 2;
    QTest::newRow("disable autostart") << ServiceAction::DisableAutostart << true << 2 << true << 3;
    QTest::newRow("enable and start") << ServiceAction::EnableAutostartAndStart << false << 3 << true << 2;
    QTest::newRow("disable and stop") << ServiceAction::DisableAutostartAndStop << true << 2 << false << 3;
}

void TestWinUtils::setServiceStateActsOnlyWhenNeeded()
{
    QFETCH(ServiceAction, action);
    QFETCH(bool, runningBefore);
    QFETCH(int, startTypeBefore);
    QFETCH(bool, runningAfter);
    QFETCH(int, startTypeAfter);

    installService(static_cast<std::uint32_t>(startTypeBefore));
    if (runningBefore)
        startInstalledService();
    // Recorded before the action so the test can show that a service running before and after was
    // never restarted.
    const std::int64_t pidBefore = servicePid();

    QVERIFY(setServiceState(kService, action));
    // QTRY_COMPARE polls because the running state may settle only after the call returns; the
    // start type is checked once.
    QTRY_COMPARE(isServiceRunning(kService), std::optional<bool>(runningAfter));
    QCOMPARE(isServiceAutoStart(kService), std::optional<bool>(startTypeAfter == 2));
    if (runningBefore && runningAfter)
        QCOMPARE(servicePid(), pidBefore); // not restarted
    const auto lines = LogCapture::take();
    QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    // An empty launch log shows that the direct path succeeded without any PowerShell fallback.
    QVERIFY(launches().isEmpty()); // no fallback was needed
}

void TestWinUtils::setServiceStateFailures_data()
{
    QTest::addColumn<ServiceAction>("action");
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<int>("startType");
    QTest::addColumn<QString>("errorLine");

    // Without elevation, opening the service fails before any start or configuration step.
    QTest::newRow("not elevated: enable autostart")
        << ServiceAction::EnableAutostart << false << 3 << "setServiceState -- OpenServiceW failed Access is denied.";
    QTest::newRow("not elevated: start") << ServiceAction::Start << false << 3
                                         << "setServiceState -- OpenServiceW failed Access is denied.";
    // A service with start type 4 is refused at StartServiceW even when elevated.
    QTest::newRow("disabled service cannot start")
        << ServiceAction::Start << true << 4
        << "setServiceState -- StartServiceW failed The service cannot be started, either because it is disabled";
    QTest::newRow("enable and start: the start part fails")
        << ServiceAction::EnableAutostartAndStart << true << 3
        << "setServiceState -- StartServiceW failed The system cannot find the file specified.";
}

void TestWinUtils::setServiceStateFailures()
{
    QFETCH(ServiceAction, action);
    QFETCH(bool, elevated);
    QFETCH(int, startType);
    QFETCH(QString, errorLine);

    // Only the enable-and-start row gets a program path that does not exist, so its enable step
    // can pass and its start step fails.
    installService(static_cast<std::uint32_t>(startType), action == ServiceAction::EnableAutostartAndStart
                                                              ? "/nonexistent/corvo-service"
                                                              : "/bin/sleep");
    S::setMarker(S::Marker::NotElevated, !elevated);

    QVERIFY(!setServiceState(kService, action));
    const auto lines = LogCapture::take();
    // Exactly one line per failure, whichever step failed.
    QCOMPARE(lines.size(), 1u);
    QVERIFY2(anyLineContains(lines, errorLine), qPrintable(joinedLines(lines)));
    // Every failure of the operation is recorded under its own name, whichever step failed.
    QVERIFY2(anyLineContains(lines, "[::setServiceState:"), qPrintable(joinedLines(lines)));
    // In every row the service stays stopped.
    QCOMPARE(isServiceRunning(kService), std::optional<bool>(false));
}

void TestWinUtils::stoppingServiceNeedsNoSecondStop_data()
{
    QTest::addColumn<ServiceAction>("action");

    QTest::newRow("stop") << ServiceAction::Stop;
    QTest::newRow("disable and stop") << ServiceAction::DisableAutostartAndStop;
}

// A service that has been told to stop and is still winding down refuses a second stop control. That
// refusal must not count as a failure: it would send the caller to the elevated fallback (a consent
// prompt) for a service that is stopping anyway.
void TestWinUtils::stoppingServiceNeedsNoSecondStop()
{
    QFETCH(ServiceAction, action);

    // A service that ignores the stop control stays in the stop-pending state.
    QCOMPARE(StandInSystemRoot::installService(P::StartType::Automatic, "/bin/sh", {"-c", "trap '' TERM; sleep 30"}),
             P::Error::Success);
    startInstalledService();
    // Reads the SigIgn hex mask from /proc/<pid>/status and tests bit SIGTERM - 1; with SIGTERM at
    // 15 that is bit 14, mask 0x4000. The result is false if the file cannot be read or has no
    // such line.
    const auto ignoresStop = [this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(servicePid()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigIgn:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
        return false;
    };
    // Waits until the trap is in place. Otherwise the stop could end the shell at once and the
    // service would never reach the stop-pending state.
    QTRY_VERIFY(ignoresStop());
    // Sends the first stop control; since TERM is ignored, the process lives on and the state
    // stays StopPending.
    QVERIFY(StandInSystemRoot::controlService(false));
    QCOMPARE(getServiceState(kService), std::optional<std::uint32_t>(P::ServiceState::StopPending));
    // Drops the lines logged during setup, so the assertions see only the action's output.
    LogCapture::clear();

    // changeServiceState is the call that can fall back to PowerShell, so an empty launch log and
    // no log lines show the second stop was not treated as a failure.
    QVERIFY(changeServiceState(kService, action));
    const auto lines = LogCapture::take();
    QVERIFY2(lines.empty(), qPrintable(joinedLines(lines)));
    QVERIFY(launches().isEmpty());
    QCOMPARE(isServiceRunning(kService), std::optional<bool>(false));
    // Stop leaves the Automatic start type from installation unchanged, while
    // DisableAutostartAndStop clears it.
    QCOMPARE(isServiceAutoStart(kService), std::optional<bool>(action == ServiceAction::Stop));
}

// ------------------------------------------------------------------------------------------- elevation

void TestWinUtils::powerShellCommandLines_data()
{
    QTest::addColumn<ServiceAction>("action");
    QTest::addColumn<QString>("command");

    // Combined actions join two commands with "; ", with Start-Service or Stop-Service placed
    // before Set-Service.
    QTest::newRow("start") << ServiceAction::Start << "Start-Service -Name CorvoVPN-Service";
    QTest::newRow("stop") << ServiceAction::Stop << "Stop-Service -Name CorvoVPN-Service";
    QTest::newRow("enable") << ServiceAction::EnableAutostart << "Set-Service -Name CorvoVPN-Service -StartupType Automatic";
    QTest::newRow("disable") << ServiceAction::DisableAutostart << "Set-Service -Name CorvoVPN-Service -StartupType Manual";
    QTest::newRow("enable and start")
        << ServiceAction::EnableAutostartAndStart
        << "Start-Service -Name CorvoVPN-Service; Set-Service -Name CorvoVPN-Service -StartupType Automatic";
    QTest::newRow("disable and stop")
        << ServiceAction::DisableAutostartAndStop
        << "Stop-Service -Name CorvoVPN-Service; Set-Service -Name CorvoVPN-Service -StartupType Manual";
}

void TestWinUtils::powerShellCommandLines()
{
    QFETCH(ServiceAction, action);
    QFETCH(QString, command);

    // No service is installed here: only the launch line is compared, and the call still reports
    // success.
    S::setMarker(S::Marker::NotElevated, true);
    QVERIFY(changeServiceStateByPowerShell(kService, action));
    // Exactly one launch: the runas verb, PowerShell as the program, then the command and a
    // newline.
    QCOMPARE(launches(), "runas\tPowerShell\t" + command + "\n");
}

void TestWinUtils::nonElevatedChangeFallsBackToElevatedPowerShell()
{
    // A Demand start type means enabling autostart really changes something once PowerShell runs.
    installService(P::StartType::Demand);
    S::setMarker(S::Marker::NotElevated, true);

    // The direct attempt fails for lack of rights, which is logged, and the call then succeeds
    // through the elevated PowerShell launch.
    QVERIFY(changeServiceState(kService, ServiceAction::EnableAutostartAndStart));
    const auto lines = LogCapture::take();
    QVERIFY2(anyLineContains(lines, "setServiceState -- OpenServiceW failed Access is denied."), qPrintable(joinedLines(lines)));
    QCOMPARE(launches(), QString("runas\tPowerShell\tStart-Service -Name CorvoVPN-Service; "
                                 "Set-Service -Name CorvoVPN-Service -StartupType Automatic\n"));
    // The PowerShell stand-in, elevated by the consent, carries the command out.
    QTRY_COMPARE(isServiceRunning(kService), std::optional<bool>(true));
    // Polled because the elevated PowerShell carries the command out asynchronously.
    QTRY_COMPARE(isServiceAutoStart(kService), std::optional<bool>(true));
}

void TestWinUtils::declinedConsentFailsWithTheSystemText()
{
    installService(P::StartType::Demand);
    S::setMarker(S::Marker::NotElevated, true);
    // With consent declined, the launch fails, the call returns false and the system error text is
    // logged.
    S::setMarker(S::Marker::ConsentDeclined, true);

    QVERIFY(!changeServiceState(kService, ServiceAction::Start));
    const auto lines = LogCapture::take();
    QVERIFY2(anyLineContains(lines, "runElevationToAdmin failed -- The operation was canceled by the user."),
             qPrintable(joinedLines(lines)));
    // Nothing ran, so the service is still stopped.
    QCOMPARE(isServiceRunning(kService), std::optional<bool>(false));
}

void TestWinUtils::elevatedProcessLaunchesWithOpen()
{
    // A direct runElevationToAdmin call is logged with the verb "open", unlike the runas verb used
    // by the PowerShell fallback.
    QVERIFY(runElevationToAdmin(L"sh", L"-c true"));
    QCOMPARE(launches(), QString("open\tsh\t-c true\n"));
    // Launching a program that does not exist returns false, logs the system text and leaves it in
    // lastErrorMessage.
    QVERIFY(!runElevationToAdmin(L"corvo-no-such-program", L""));
    QVERIFY(LogCapture::contains("runElevationToAdmin failed -- The system cannot find the file specified."));
    QVERIFY(lastErrorMessage() == "The system cannot find the file specified.");
    // After the last error is reset to 0, lastErrorMessage becomes empty, so the message follows
    // the current last error.
    P::setLastError(0);
    QVERIFY(lastErrorMessage().isEmpty());
}

void TestWinUtils::unknownActionsAreRefused()
{
    installService(P::StartType::Demand);
    // An action cast from an integer that the test treats as unknown is refused on both paths: no
    // launch happens and the service is left stopped.
    QVERIFY(!changeServiceState(kService, static_cast<ServiceAction>(6)));
    QVERIFY(launches().isEmpty()); // no PowerShell with an empty command
    QCOMPARE(isServiceRunning(kService), std::optional<bool>(false));
}

// Runs without a GUI application object; the moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestWinUtils)
#include "tst_WinUtils.moc"
