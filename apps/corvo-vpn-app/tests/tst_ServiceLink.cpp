// The client's service link against the development service, in a separate process over loopback TCP.

#include "CountryNameProvider.h"
#include "refactored/BackendServiceApi.h"
#include "support/DevServiceFixture.h"

#include <ALog/Testing/LogCapture.h>
#include <ServiceApi/CAT.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ALog::Testing::LogCapture;
using namespace DevServiceFixture;

namespace {

int rowOf(const QAbstractItemModel& model, const QString& iso)
{
    const int isoRole = model.roleNames().key("iso", -1);
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(isoRole).toString() == iso)
            return row;
    }
    return -1;
}

QStringList isoColumn(const QAbstractItemModel& model)
{
    const int isoRole = model.roleNames().key("iso", -1);
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(isoRole).toString();
    return result;
}

bool anyLineContains(const std::vector<std::string>& lines, const char* text)
{
    return std::any_of(lines.begin(), lines.end(), [text](const std::string& l) { return l.find(text) != std::string::npos; });
}

// One development service process; killed (not asked to quit) when it goes away.
class DevService
{
public:
    // Only stores the port and the state file path; nothing runs until start() is called.
    DevService(quint16 port, QString stateFile) : m_port(port), m_stateFile(std::move(stateFile)) {}
    // Ending a test without an explicit kill() still stops the service, so a failing test does not
    // leave a process holding the port.
    ~DevService() { kill(); }

    // Each call creates a fresh QProcess that replaces the previous one, so kill() and start() can
    // be alternated on one object to restart the service on the same port with the same state
    // file; `extraArguments` are appended after the fixed delay options.
    bool start(const QStringList& extraArguments = {})
    {
        m_process = std::make_unique<QProcess>();
        // Standard error is merged into standard output so the "Listening on" marker and the
        // command replies are found in one buffer whichever channel the service writes them to.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Whatever the service keeps of the stand-in "system" stays in the test's folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The system root sits next to the state file, inside the test's temporary folder.
        environment.insert(QStringLiteral("CORVO_SYSTEM_ROOT"), QFileInfo(m_stateFile).absolutePath() +
                                                                    QStringLiteral("/system-root"));
        m_process->setProcessEnvironment(environment);
        // The fixed delays, in milliseconds, keep each service step short but still asynchronous,
        // so the client sees intermediate states such as Connecting before Connected.
        QStringList arguments {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--state-file"),
                               m_stateFile, QStringLiteral("--init-delay"), QStringLiteral("100"),
                               QStringLiteral("--connect-delay"), QStringLiteral("150"),
                               QStringLiteral("--status-delay"), QStringLiteral("100"),
                               QStringLiteral("--disconnect-delay"), QStringLiteral("100")};
        m_process->start(serviceProgram(), arguments + extraArguments);
        // Fails when the executable cannot be launched at all, before any output is awaited.
        if (!m_process->waitForStarted(serviceTimeoutMs))
            return false;
        // Listening as soon as it says so; the client may then connect.
        QElapsedTimer waited;
        waited.start();
        // Reads in slices of at most 100 ms so the loop can stop on the overall timeout or when
        // the process has exited, instead of blocking on a service that died before printing the
        // marker.
        while (!m_output.contains("Listening on") && waited.elapsed() < serviceTimeoutMs &&
               m_process->state() == QProcess::Running) {
            m_process->waitForReadyRead(100);
            m_output += m_process->readAll();
        }
        // True only if the marker reached the collected output; a timeout or an early exit both
        // give false.
        return m_output.contains("Listening on");
    }

    // Does nothing for a service that was never started or has already exited, so the destructor
    // may call it after an explicit kill().
    void kill()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        // QProcess::kill sends SIGKILL on Unix, so the service gets no chance to shut down and the
        // client sees the link break abruptly.
        m_process->kill();
        // Waits at most serviceTimeoutMs for the process to end.
        m_process->waitForFinished(serviceTimeoutMs);
    }

    // Sends a scenario command on the service's standard input and waits for its reply line.
    bool command(const QString& line)
    {
        // A command cannot be delivered to a process that is not running, so it fails at once
        // instead of waiting out the timeout.
        if (!m_process || m_process->state() != QProcess::Running)
            return false;
        const QByteArray reply = "ok: " + line.toUtf8();
        // Counts the replies already present so an earlier identical command does not satisfy this
        // wait: with one "ok: ready on" already in the output, `before` is 1 and the loop waits
        // for a second.
        const int before = output().count(reply);
        m_process->write(line.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        // qWait keeps the event loop running while polling every 20 ms, so the client's replica
        // goes on receiving the service's updates during the wait.
        while (output().count(reply) == before && waited.elapsed() < serviceTimeoutMs)
            QTest::qWait(20);
        // False when the reply did not arrive within serviceTimeoutMs.
        return output().count(reply) > before;
    }

    // Appends whatever the process has printed since the last read and returns everything
    // collected by this object, across restarts as well.
    QByteArray output()
    {
        if (m_process)
            m_output += m_process->readAll();
        return m_output;
    }

private:
    quint16 m_port;
    QString m_stateFile;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// Client side as start-up builds it: country names, provider, facade; plus the spies the tests read.
struct Client
{
    // The initializer order matches the field declaration order: names and provider must exist
    // before the backend that takes both, and the spies need the provider and backend they watch,
    // so reordering the fields would hand unconstructed objects to later members.
    explicit Client(quint16 port)
        : provider(nodeUrl(port))
        , backend(names, provider)
        , aboutToBeChanged(&provider, &ServiceApiReplicaProvider::aboutToBeChanged)
        , changed(&provider, &ServiceApiReplicaProvider::changed)
        , isInitializedChanged(&backend, &BackendInterface::isInitializedChanged)
        , isUpToDateChanged(&backend, &BackendInterface::isUpToDateChanged)
        , vpnStatusChanged(&backend, &BackendInterface::vpnStatusChanged)
        , targetLocationChanged(&backend, &BackendInterface::targetLocationChanged)
    {
    }

    // Resets every spy so the following assertions count only the signals emitted after this
    // point.
    void clearSpies()
    {
        for (QSignalSpy* spy : {&aboutToBeChanged, &changed, &isInitializedChanged, &isUpToDateChanged,
                                &vpnStatusChanged, &targetLocationChanged})
            spy->clear();
    }

    // Sums the four facade signals only; the provider's aboutToBeChanged and changed are left out,
    // so a swap that the facade hides leaves this at 0.
    int facadeSignals() const
    {
        return static_cast<int>(isInitializedChanged.count() + isUpToDateChanged.count() + vpnStatusChanged.count() +
                                targetLocationChanged.count());
    }

    CountryNameProvider names;
    ServiceApiReplicaProvider provider;
    BackendServiceApi backend;
    QSignalSpy aboutToBeChanged;
    QSignalSpy changed;
    QSignalSpy isInitializedChanged;
    QSignalSpy isUpToDateChanged;
    QSignalSpy vpnStatusChanged;
    QSignalSpy targetLocationChanged;
};

// Polls every 20 ms, keeping the event loop running, until the state and the locked location both
// match, for at most serviceTimeoutMs; with the default empty `locked`, a status still holding a
// locked location does not match.
bool waitForState(const BackendInterface& backend, VCT::State state, const QString& locked = {})
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < serviceTimeoutMs) {
        const VCT::VpnStatus s = backend.vpnStatus();
        if (s.state == state && s.lockedLocation == locked)
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class ServiceLinkTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole test object, so log capture is installed a single time and tests
    // only clear it.
    void initTestCase()
    {
        LogCapture::install();
        // Without the service executable every test would fail only on a start timeout; this check
        // names the missing path up front.
        QVERIFY2(QFileInfo::exists(serviceProgram()), qPrintable(serviceProgram()));
    }

    // Runs before each test: a free loopback port for that test's service and client, and an empty
    // log capture.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_port = freeLoopbackPort();
        QVERIFY(m_port != 0);
        LogCapture::clear();
    }

    void serviceReadyLostAndBack()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);

        // The model pointers are kept so the test can later show that the same objects are emptied
        // on loss and refilled on return.
        QAbstractItemModel* all = client.backend.allLocationsModel();
        QAbstractItemModel* search = client.backend.searchLocationsModel();
        QAbstractItemModel* recent = client.backend.recentLocationsModel();

        // Ready: one bracketed publication, values and models filled.
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);
        // Exactly one aboutToBeChanged/changed pair so far: the first publication is bracketed
        // once.
        QCOMPARE(client.aboutToBeChanged.count(), 1);
        QCOMPARE(client.changed.count(), 1);
        QVERIFY(client.provider.saLocationsListModel() != nullptr);
        QVERIFY(client.backend.isInitialized());
        QVERIFY(client.backend.isUpToDate());
        QCOMPARE(client.isInitializedChanged.count(), 1);
        QCOMPARE(client.isInitializedChanged.at(0).at(0).toBool(), true);
        QCOMPARE(search->rowCount(), all->rowCount());
        // Row data of a model replica arrives after the rows themselves, role by role as it is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*all, QStringLiteral("DE")) >= 0, serviceTimeoutMs);
        const QModelIndex germany = all->index(rowOf(*all, QStringLiteral("DE")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(germany.data(all->roleNames().key("name")).toString(), QStringLiteral("Germany"),
                                  serviceTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(germany.data(all->roleNames().key("sectionIdentifier")).toString(),
                                  QStringLiteral("1"), serviceTimeoutMs);
        // The state file path carries the port, so a test using a new port starts without usage
        // data.
        QCOMPARE(recent->rowCount(), 0); // fresh usage file: nothing used yet

        // Connected, so that losing the service changes every value.
        client.backend.setTargetLocation(QStringLiteral("DE"));
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("DE")));
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.vpnStatus().statusReady, serviceTimeoutMs);
        QCOMPARE(client.backend.targetLocation(), QStringLiteral("DE"));
        QCOMPARE(client.backend.vpnStatus().statusContinent, QStringLiteral("Europe"));
        QCOMPARE(client.backend.vpnStatus().statusCountryIso2, QStringLiteral("DE"));
        QTRY_COMPARE_WITH_TIMEOUT(isoColumn(*recent), QStringList {QStringLiteral("DE")}, serviceTimeoutMs);
        QCOMPARE(client.aboutToBeChanged.count(), 1);

        // Killed: one pair, defaults with one change signal each, same models emptied.
        client.clearSpies();
        service.kill();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() == nullptr, serviceTimeoutMs);
        // Gives late signals time to arrive, so the counts of 1 below also show that nothing was
        // announced twice.
        QTest::qWait(300);
        QCOMPARE(client.aboutToBeChanged.count(), 1);
        QCOMPARE(client.changed.count(), 1);
        QVERIFY(client.provider.saLocationsListModel() == nullptr);
        QCOMPARE(client.isInitializedChanged.count(), 1);
        QCOMPARE(client.isInitializedChanged.at(0).at(0).toBool(), false);
        QCOMPARE(client.vpnStatusChanged.count(), 1);
        QVERIFY(client.vpnStatusChanged.at(0).at(0).value<VCT::VpnStatus>() == VCT::VpnStatus());
        QCOMPARE(client.targetLocationChanged.count(), 1);
        QCOMPARE(client.targetLocationChanged.at(0).at(0).toString(), QString());
        QVERIFY(!client.backend.isInitialized());
        QVERIFY(client.backend.vpnStatus() == VCT::VpnStatus());
        // The facade hands out the same model objects after the loss; only their rows are gone.
        QCOMPARE(client.backend.allLocationsModel(), all);
        QCOMPARE(client.backend.searchLocationsModel(), search);
        QCOMPARE(client.backend.recentLocationsModel(), recent);
        QCOMPARE(all->rowCount(), 0);
        QCOMPARE(search->rowCount(), 0);
        QCOMPARE(recent->rowCount(), 0);

        // Back (still connected to DE, as a service that kept its tunnel): values and rows return; the
        // usage time survived the restart in the service's file.
        client.clearSpies();
        // The state file is the same as before, which is why the DE usage time from the first run
        // can be listed again.
        QVERIFY(service.start({QStringLiteral("--connected-at-start"), QStringLiteral("DE")}));
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);
        QCOMPARE(client.aboutToBeChanged.count(), 1);
        QCOMPARE(client.changed.count(), 1);
        QCOMPARE(client.isInitializedChanged.count(), 1);
        QCOMPARE(client.isInitializedChanged.at(0).at(0).toBool(), true);
        QVERIFY(client.backend.isInitialized());
        QCOMPARE(client.backend.targetLocation(), QStringLiteral("DE"));
        QCOMPARE(client.backend.vpnStatus().state, VCT::State::Connected);
        QCOMPARE(client.backend.vpnStatus().lockedLocation, QStringLiteral("DE"));
        QCOMPARE(client.targetLocationChanged.count(), 1);
        QCOMPARE(isoColumn(*recent), QStringList {QStringLiteral("DE")});
    }

    // Readiness taken back by a service that stays connected makes the provider withdraw its objects; QML
    // must hear of it (and of its return) exactly once, like any other change.
    void readinessTakenBackAndGivenAgain()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QAbstractItemModel* all = client.backend.allLocationsModel();
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.vpnStatus().statusReady, serviceTimeoutMs);
        client.clearSpies();

        // The service answers "ok: ready off" once it has taken the command; command() waits for
        // that reply.
        QVERIFY(service.command(QStringLiteral("ready off")));
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() == nullptr, serviceTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(client.isInitializedChanged.count(), 1, serviceTimeoutMs);
        QCOMPARE(client.isInitializedChanged.at(0).at(0).toBool(), false);
        QVERIFY(!client.backend.isInitialized());
        QCOMPARE(all->rowCount(), 0);
        // The other values went to their defaults with the withdrawal, announced once each.
        QCOMPARE(client.isUpToDateChanged.count(), 1);
        QCOMPARE(client.vpnStatusChanged.count(), 1);

        client.clearSpies();
        QVERIFY(service.command(QStringLiteral("ready on")));
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(client.isInitializedChanged.count(), 1, serviceTimeoutMs);
        QCOMPARE(client.isInitializedChanged.at(0).at(0).toBool(), true);
        QVERIFY(client.backend.isUpToDate());
        QVERIFY(client.backend.vpnStatus().statusReady);
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);

        // Up-to-date changes while published are forwarded as they come.
        client.clearSpies();
        QVERIFY(service.command(QStringLiteral("uptodate off")));
        QTRY_COMPARE_WITH_TIMEOUT(client.isUpToDateChanged.count(), 1, serviceTimeoutMs);
        QVERIFY(!client.backend.isUpToDate());
        QVERIFY(service.command(QStringLiteral("uptodate on")));
        QTRY_COMPARE_WITH_TIMEOUT(client.isUpToDateChanged.count(), 2, serviceTimeoutMs);
        QVERIFY(client.backend.isUpToDate());
        // Toggling up-to-date while published reaches only its own signal; readiness is not
        // announced again.
        QCOMPARE(client.isInitializedChanged.count(), 0);
    }

    // A list that loses rows or is replaced reaches the facade's models; the connection states the
    // service reports on its own (lost and restored, lost for good, a failed attempt) reach QML.
    void serviceDrivenChanges()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QAbstractItemModel* all = client.backend.allLocationsModel();
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);
        // Row count before the edits, so the removal can be checked as exactly two fewer rows.
        const int rows = all->rowCount();

        QVERIFY(service.command(QStringLiteral("remove DE FR")));
        QTRY_COMPARE_WITH_TIMEOUT(all->rowCount(), rows - 2, serviceTimeoutMs);
        // GB staying while DE is gone shows the removal hit the named rows and not the neighbours.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*all, QStringLiteral("DE")) < 0 && rowOf(*all, QStringLiteral("GB")) >= 0,
                                 serviceTimeoutMs);
        QVERIFY(service.command(QStringLiteral("replace JP US")));
        // The replacement leaves exactly the two given countries, JP and US.
        QTRY_COMPARE_WITH_TIMEOUT(isoColumn(*all).size(), 2, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isoColumn(*all).contains(QStringLiteral("JP")), serviceTimeoutMs);
        // The provider kept its published object through both list edits.
        QVERIFY(client.provider.sa() != nullptr);

        client.backend.setTargetLocation(QStringLiteral("JP"));
        QVERIFY(waitForState(client.backend, VCT::State::Connecting, QStringLiteral("JP")));
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("JP")));
        QVERIFY(service.command(QStringLiteral("reconnect")));
        QVERIFY(waitForState(client.backend, VCT::State::Reconnecting, QStringLiteral("JP")));
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("JP")));
        // "drop" makes the service lose the tunnel by itself; the target is then cleared as well.
        QVERIFY(service.command(QStringLiteral("drop")));
        QVERIFY(waitForState(client.backend, VCT::State::Disconnected));
        QTRY_COMPARE_WITH_TIMEOUT(client.backend.targetLocation(), QString(), serviceTimeoutMs);

        // Arms a failure for the next connect attempt, which the following setTargetLocation
        // triggers.
        QVERIFY(service.command(QStringLiteral("fail-next UnknownVpnError")));
        client.backend.setTargetLocation(QStringLiteral("US"));
        QTRY_COMPARE_WITH_TIMEOUT(client.backend.vpnStatus().error.code, VCT::Error::UnknownVpnError, serviceTimeoutMs);
        QCOMPARE(client.backend.vpnStatus().state, VCT::State::Disconnected);
        QVERIFY(client.backend.vpnStatus().error.isUserInitiated());
    }

    void emptyListIsReacquiredWithoutFacadeSignals()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start({QStringLiteral("--empty-list")}));
        Client client(m_port);

        // Waits for the recovery warning, which the provider logs when the list stays empty.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains("LocationsListModel is suspiciously still empty. Trying to recover..."),
                                 serviceTimeoutMs);
        const std::vector<std::string> lines = LogCapture::take();
        const auto warn = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("suspiciously still empty") != std::string::npos;
        });
        // The recovery message must be logged at warning level.
        QVERIFY(warn->find("[Warn") != std::string::npos);
        // The warning is followed by a new acquisition.
        QVERIFY(std::any_of(warn, lines.end(), [](const std::string& l) {
            return l.find("::reinitialize:") != std::string::npos;
        }));

        // It keeps trying, never publishes, and QML sees nothing of the swaps.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains("suspiciously still empty"), serviceTimeoutMs);
        // No publication took place: no provider signals, no facade signals and no rows.
        QVERIFY(client.provider.sa() == nullptr);
        QCOMPARE(client.aboutToBeChanged.count(), 0);
        QCOMPARE(client.changed.count(), 0);
        QCOMPARE(client.facadeSignals(), 0);
        QCOMPARE(client.backend.allLocationsModel()->rowCount(), 0);
    }

    // The provider swapping its pair while every value stays as it was (a re-acquisition) is invisible to
    // QML, however often it happens; the models still let go of the old model replica before the swap and
    // take the published one again after it.
    void swapsWithoutValueChangesAreSilent()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QAbstractItemModel* all = client.backend.allLocationsModel();
        QTRY_VERIFY_WITH_TIMEOUT(all->rowCount() >= 40, serviceTimeoutMs);
        QVERIFY(client.backend.isInitialized());
        const int rows = all->rowCount();
        client.clearSpies();

        for (int swap = 0; swap < 2; ++swap) {
            // The provider's signals are emitted by the test itself, with no service involved, to
            // act out a swap in which every value stays the same.
            emit client.provider.aboutToBeChanged();
            // The model lets go of its rows inside the emit, before the swap completes.
            QCOMPARE(all->rowCount(), 0);
            emit client.provider.changed();
            // After changed() the same row count is back, from the published model again.
            QCOMPARE(all->rowCount(), rows);
        }
        QCOMPARE(client.facadeSignals(), 0);
        QVERIFY(client.backend.isInitialized());

        // Each swap re-made the forwards; a change still reaches QML once, not once per swap.
        client.backend.setTargetLocation(QStringLiteral("DE"));
        QTRY_COMPARE_WITH_TIMEOUT(client.backend.targetLocation(), QStringLiteral("DE"), serviceTimeoutMs);
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("DE")));
        // One target change signal, not one per swap: the forwards rebuilt by the two swaps did
        // not pile up.
        QCOMPARE(client.targetLocationChanged.count(), 1);
    }

    void rowsBeforeRecoveryArePublishedOnce()
    {
        DevService service(m_port, stateFile());
        // Initialised with an empty list; the rows come 1 s later, in three parts, before the 3 s recovery.
        QVERIFY(service.start({QStringLiteral("--list-delay"), QStringLiteral("1000"), QStringLiteral("--batches"),
                               QStringLiteral("3"), QStringLiteral("--batch-interval"), QStringLiteral("200")}));
        Client client(m_port);

        // The provider publishes while the list is still empty, since the rows only come after the
        // list delay.
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.allLocationsModel()->rowCount() >= 40, serviceTimeoutMs);
        // Long enough for the recovery timer, started while the list was empty, to have fired.
        QTest::qWait(3500);
        QVERIFY(!LogCapture::contains("suspiciously still empty"));
        // Still the single publication pair: rows arriving later did not cause a second
        // publication.
        QCOMPARE(client.aboutToBeChanged.count(), 1);
        QCOMPARE(client.changed.count(), 1);
        QVERIFY(client.provider.sa() != nullptr);
    }

    void targetLocationWithoutServiceIsDropped()
    {
        // The port from init() has no service behind it yet, so the provider has no replica.
        Client client(m_port); // nothing listens there yet
        // Lets the provider attempt to connect and log that attempt before the capture is cleared.
        QTest::qWait(200);
        LogCapture::clear();

        client.backend.setTargetLocation(QStringLiteral("DE"));
        // The lines are taken right after the call with no event processing in between, so the
        // call itself has already logged both messages.
        const std::vector<std::string> lines = LogCapture::take();
        QVERIFY(anyLineContains(lines, "setTargetLocation: \"DE\""));
        QVERIFY(anyLineContains(lines, "Failed to set target location! ServiceApi replica is not available!"));
        // No call was made to forward the target to a service.
        QVERIFY(!anyLineContains(lines, "setSaTargetLocation("));

        // Nothing was queued either: a service that appears afterwards is not asked to connect.
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        // Leaves time for a request queued earlier to reach the now-running service, if one had
        // been queued.
        QTest::qWait(500);
        QCOMPARE(client.backend.targetLocation(), QString());
        QCOMPARE(client.backend.vpnStatus().state, VCT::State::Disconnected);
        // The service never received a target location.
        QVERIFY(!service.output().contains("pushSaTargetLocation"));
    }

    void recentFollowsConnectsAndSurvivesRestart()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.allLocationsModel()->rowCount() >= 40, serviceTimeoutMs);
        QAbstractItemModel* recent = client.backend.recentLocationsModel();

        const QStringList order {QStringLiteral("DE"), QStringLiteral("FR"), QStringLiteral("JP"), QStringLiteral("US")};
        // Each connect must finish before the next one, so the recent list records DE, FR, JP, US
        // in that order.
        for (const QString& iso : order) {
            client.backend.setTargetLocation(iso);
            QVERIFY2(waitForState(client.backend, VCT::State::Connected, iso), qPrintable(iso));
        }
        const QStringList newestThree {QStringLiteral("US"), QStringLiteral("JP"), QStringLiteral("FR")};
        // Newest first and limited to three: US, JP, FR, with DE, the oldest, left out.
        QTRY_COMPARE_WITH_TIMEOUT(isoColumn(*recent), newestThree, serviceTimeoutMs);

        // Used again: jumps to the top, and the oldest of the three drops out.
        client.backend.setTargetLocation(QStringLiteral("DE"));
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("DE")));
        // DE moves back to the top and FR, now the oldest of the three, drops out.
        const QStringList afterReuse {QStringLiteral("DE"), QStringLiteral("US"), QStringLiteral("JP")};
        QTRY_COMPARE_WITH_TIMEOUT(isoColumn(*recent), afterReuse, serviceTimeoutMs);

        // Disconnect: empty target, pushed to the service as such, back to Disconnected.
        LogCapture::clear();
        client.backend.setTargetLocation(QString());
        // Checked at once after the call: the empty target is forwarded to the replica rather than
        // swallowed on the client side.
        QVERIFY(LogCapture::contains("setSaTargetLocation(\"\")"));
        QVERIFY(waitForState(client.backend, VCT::State::Disconnected));
        QCOMPARE(client.backend.targetLocation(), QString());

        // A location the service does not have: the service-raised error.
        client.backend.setTargetLocation(QStringLiteral("XX"));
        // "XX" is not in the service's list, so the error comes from the service and is not marked
        // user-initiated.
        QTRY_COMPARE_WITH_TIMEOUT(client.backend.vpnStatus().error.code, VCT::Error::LocationMissing, serviceTimeoutMs);
        QVERIFY(!client.backend.vpnStatus().error.isUserInitiated());
        QCOMPARE(client.backend.vpnStatus().state, VCT::State::Disconnected);

        // The usage times live in the service's file.
        service.kill();
        // With the service gone, the recent model empties as well.
        QTRY_COMPARE_WITH_TIMEOUT(recent->rowCount(), 0, serviceTimeoutMs);
        QVERIFY(service.start());
        // The same order after a restart, read back from the state file that outlived the process.
        QTRY_COMPARE_WITH_TIMEOUT(isoColumn(*recent), afterReuse, serviceTimeoutMs);
    }

    // What the log shows of the link: the client's calls, every change the replica reports (with its value in
    // the value's text form) and the replica reads behind the facade's answers.
    void linkIsLogged()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);
        QVERIFY(LogCapture::contains("saIsInitialized() -> true"));
        QVERIFY(LogCapture::contains("onAvailabilityChanged. New: ("));

        LogCapture::clear();
        client.backend.setTargetLocation(QStringLiteral("DE"));
        QVERIFY(waitForState(client.backend, VCT::State::Connected, QStringLiteral("DE")));
        QCOMPARE(client.backend.targetLocation(), QStringLiteral("DE"));
        // Each entry is a substring checked with contains(); the test proves presence, not order.
        const char* const expected[] = {
            "setTargetLocation: \"DE\"",
            "setSaTargetLocation(\"DE\")",
            "Signal: &ServiceApiReplica::saTargetLocationChanged(\"DE\")",
            "Signal: &ServiceApiReplica::saVpnStatusChanged(VCT::VpnStatus(state: State(1, Connecting), ",
            "Signal: &ServiceApiReplica::saVpnStatusChanged(VCT::VpnStatus(state: State(2, Connected), ",
            "saTargetLocation() -> \"DE\"",
        };
        for (const char* text : expected)
            QVERIFY2(LogCapture::contains(text), text);
    }

    void connectionDurationAdvances()
    {
        DevService service(m_port, stateFile());
        // Starts already connected to NL, so the client sees a running connection as soon as it
        // initializes.
        QVERIFY(service.start({QStringLiteral("--connected-at-start"), QStringLiteral("NL")}));
        Client client(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.isInitialized(), serviceTimeoutMs);
        QCOMPARE(client.backend.vpnStatus().lockedLocation, QStringLiteral("NL"));
        QVERIFY(client.backend.vpnStatus().statusReady);
        // The duration keeps advancing while published, reaching at least two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(client.backend.vpnStatus().connectionDuration.seconds >= 2, serviceTimeoutMs);
        // Duration updates arrive as vpnStatus changes, so at least two of them were emitted.
        QVERIFY(client.vpnStatusChanged.count() >= 2);
    }

    void autostartRequestsReachTheService()
    {
        DevService service(m_port, stateFile());
        QVERIFY(service.start());
        Client client(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(client.provider.sa() != nullptr, serviceTimeoutMs);

        LogCapture::clear();
        // The replica is called directly, bypassing the facade; the command line is only a string
        // passed along.
        client.provider.sa()->saEnableAutostart(QStringLiteral("CorvoVPN"),
                                                QStringLiteral("\"C:/corvo/corvovpn-gui.exe\" --tray-minimized"));
        client.provider.sa()->saDisableAutostart(QStringLiteral("CorvoVPN"));
        // Both calls are logged on the client side as soon as they return, with no waiting in
        // between.
        QVERIFY(LogCapture::contains("saEnableAutostart(\"CorvoVPN\", "));
        QVERIFY(LogCapture::contains("saDisableAutostart(\"CorvoVPN\")"));
        // Fire-and-forget: the calls returned at once; the service gets both, in order.
        QTRY_VERIFY_WITH_TIMEOUT(service.output().contains("saDisableAutostart"), serviceTimeoutMs);
        const QByteArray output = service.output();
        const int enabled = output.indexOf("saEnableAutostart");
        // indexOf returns -1 for a missing text, so both must be present and the enable call must
        // come first in the output.
        QVERIFY2(enabled >= 0 && enabled < output.indexOf("saDisableAutostart"), output.constData());
        // The application name passed with the enable call appears in the service's output after
        // it.
        QVERIFY2(output.mid(enabled).contains("\"CorvoVPN\""), output.constData());
    }

private:
    // One file per port inside the test object's shared temporary folder; restarts within a test
    // reuse it on purpose.
    QString stateFile() const { return m_dir.filePath(QStringLiteral("usage-%1.json").arg(m_port)); }

    // Lives as long as the test object, so every test's state file is removed only when the whole
    // run ends.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
};

// A QCoreApplication is enough here: the tests use only models, signals and processes, with no
// GUI.
QTEST_GUILESS_MAIN(ServiceLinkTest)
#include "tst_ServiceLink.moc"
