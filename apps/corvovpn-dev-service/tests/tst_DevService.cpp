// The development service's own parts: options, usage file, location list and the simulated connection.

#include "DevServiceOptions.h"
#include "DevVpnService.h"
#include "LocationCatalog.h"
#include "LocationsListModel.h"
#include "ServiceControl.h"
#include "UsageStore.h"

#include <ServiceApi/CAT.h>

#include <QFile>
#include <QNetworkInterface>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lets the system pick a free loopback port by listening on port 0. The probe releases the port
// when it goes out of scope, and its number is returned for the service to take.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// No start-up delay and 50 ms for each connection step keep every scenario well inside the QTRY
// timeouts. The usage file lives in each test's own temporary directory, so no test sees another's
// usage.
DevServiceOptions quickOptions(const QString& stateFile)
{
    DevServiceOptions o;
    o.port = freeLoopbackPort();
    o.initDelayMs = 0;
    o.connectDelayMs = 50;
    o.statusDelayMs = 50;
    o.disconnectDelayMs = 50;
    o.stateFile = stateFile;
    return o;
}

} // namespace

class DevServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // The CAT types are registered once, before any case reads them from a QVariant.
    void initTestCase() { CAT::registerTypes(); }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: parsed
        QTest::addColumn<QString>("check");
        // The check string has the format options() builds: port, batches and the empty-list flag
        // as 0 or 1.
        QTest::newRow("defaults") << QStringList {} << -1 << "port=19206 batches=1 empty=0";
        // start= and list= appear only when a start location is set, and the lower-case "de" must
        // come back as DE.
        QTest::newRow("all set") << QStringList {"--port", "20001", "--batches", "3", "--empty-list",
                                                 "--connected-at-start", "de", "--list-delay", "10"}
                                 << -1 << "port=20001 batches=3 empty=1 start=DE list=10";
        QTest::newRow("port not a number") << QStringList {"--port", "abc"} << 2 << "--port";
        // 70000 lies beyond the 16-bit port range.
        QTest::newRow("port out of range") << QStringList {"--port", "70000"} << 2 << "--port";
        QTest::newRow("negative delay") << QStringList {"--connect-delay", "-5"} << 2 << "--connect-delay";
        QTest::newRow("zero batches") << QStringList {"--batches", "0"} << 2 << "--batches";
        QTest::newRow("unknown option") << QStringList {"--bogus"} << 2 << "bogus";
        QTest::newRow("stray argument") << QStringList {"extra"} << 2 << "extra";
        // Help is not an error: no options are returned, the exit code is 0, and main then writes
        // the text to standard output.
        QTest::newRow("help") << QStringList {"--help"} << 0 << "DEVELOPMENT STAND-IN";
        // The help output includes ServiceControl::helpText(), so a command name must appear in
        // it.
        QTest::newRow("help lists the commands") << QStringList {"--help"} << 0 << "fail-next <code>";
        QTest::newRow("unknown home country") << QStringList {"--home-country", "XX"} << 2 << "--home-country";
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, check);
        // -1 matches no expected failure code, so a failure row passes only if parse sets the code
        // itself.
        int code = -1;
        QString message;
        const auto o = DevServiceOptions::parse(QStringList {"corvovpn-dev-service"} + arguments, code, message);
        if (exitCode >= 0) {
            QVERIFY(!o);
            QCOMPARE(code, exitCode);
            QVERIFY2(message.contains(check), qPrintable(message));
            return;
        }
        // The message is printed only when parsing fails where it should have succeeded.
        QVERIFY2(o, qPrintable(message));
        QString summary = QStringLiteral("port=%1 batches=%2 empty=%3").arg(o->port).arg(o->batches).arg(o->emptyList);
        if (!o->connectedAtStart.isEmpty())
            summary += QStringLiteral(" start=%1 list=%2").arg(o->connectedAtStart).arg(o->listDelayMs);
        QCOMPARE(summary, check);
        // Every successful parse yields a usage file path, even when none is given.
        QVERIFY(!o->stateFile.isEmpty());
    }

    void usageSurvivesRestart()
    {
        QTemporaryDir dir;
        // The sub directory does not exist yet, so saving must create it.
        const QString file = dir.filePath("sub/usage.json");
        // The 789 ms check that the file keeps milliseconds; a round trip at second precision
        // would fail the comparison.
        const QDateTime when(QDate(2025, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
        {
            UsageStore store(file);
            QVERIFY(!store.lastUsage("DE").isValid());
            QVERIFY(store.markUsed("DE", when));
        }
        UsageStore reloaded(file);
        QCOMPARE(reloaded.lastUsage("DE"), when);
        QVERIFY(!reloaded.lastUsage("FR").isValid());
    }

    void damagedUsageFileStartsEmptyAndIsRewritten()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("usage.json");
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The DE entry itself is well formed, but the trailing text makes the parse fail, so the
        // whole file is ignored, DE included.
        damaged.write("{\"DE\": \"2025-01-01T00:00:00Z\", trailing garbage");
        damaged.close();

        UsageStore store(file);
        QVERIFY(!store.lastUsage("DE").isValid());
        // The write replaces the damaged contents, since a fresh store then reads FR back.
        QVERIFY(store.markUsed("FR", QDateTime::currentDateTimeUtc()));
        QVERIFY(UsageStore(file).lastUsage("FR").isValid());
    }

    void catalog()
    {
        const QVector<Location>& all = LocationCatalog::all();
        // Besides unique codes, each entry must have one of the five regions and an address that
        // both starts with a documentation network and parses as a host address.
        QVERIFY(all.size() >= 40);
        QSet<QString> isos;
        int top = 0;
        const QSet<QString> regions {"Africa", "Americas", "Asia", "Europe", "Oceania"};
        for (const Location& l : all) {
            QVERIFY2(!isos.contains(l.iso), qPrintable(l.iso));
            isos.insert(l.iso);
            QVERIFY2(regions.contains(l.region), qPrintable(l.iso));
            QVERIFY2(l.publicIp.startsWith("192.0.2.") || l.publicIp.startsWith("198.51.100.") ||
                         l.publicIp.startsWith("203.0.113."),
                     qPrintable(l.publicIp));
            QVERIFY(!QHostAddress(l.publicIp).isNull());
            top += l.sectionIdentifier == "1";
        }
        // Exactly the eight table entries marked top are in section "1".
        QCOMPARE(top, 8);
        QVERIFY(LocationCatalog::find("de") != nullptr);
        QVERIFY(LocationCatalog::find("XX") == nullptr);
    }

    void modelRoles()
    {
        QTemporaryDir dir;
        UsageStore usage(dir.filePath("usage.json"));
        LocationsListModel model(usage);
        // The first three catalog entries (US, GB, DE). The usage file is new, so none of them has
        // been used.
        model.append(LocationCatalog::all().mid(0, 3));
        QCOMPARE(model.rowCount(), 3);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(QSet<QByteArray>(roles.cbegin(), roles.cend()),
                 (QSet<QByteArray> {"iso", "sectionIdentifier", "lastUsageTime"}));

        const QModelIndex first = model.index(0);
        const QString iso = first.data(LocationsListModel::IsoRole).toString();
        QVERIFY(!first.data(LocationsListModel::LastUsageTimeRole).value<CAT::LastUsageTime>().isUsed());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // markUsed alone tells the model nothing; the dataChanged notice comes only from
        // usageChanged.
        usage.markUsed(iso, QDateTime::currentDateTimeUtc());
        model.usageChanged(iso);
        QCOMPARE(changed.count(), 1);
        // The third dataChanged argument is the role list, which must name only the usage role.
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int> {LocationsListModel::LastUsageTimeRole});
        QVERIFY(first.data(LocationsListModel::LastUsageTimeRole).value<CAT::LastUsageTime>().isUsed());
    }

    void connectionSequence()
    {
        QTemporaryDir dir;
        DevVpnService service(quickOptions(dir.filePath("usage.json")));
        QString error;
        QVERIFY2(service.start(error), qPrintable(error));
        // Start-up and the list arrive through timers, so both are waited for.
        QTRY_VERIFY(service.saIsInitialized());
        QTRY_VERIFY(service.locations().rowCount() >= 40);

        QList<VCT::State> states;
        QStringList lockedWhileConnecting;
        connect(&service, &ServiceApiSource::saVpnStatusChanged, this, [&](const VCT::VpnStatus& s) {
            // Only changes of state are collected, so repeated status pushes within one state
            // count once.
            if (states.isEmpty() || states.last() != s.state)
                states << s.state;
            if (s.state == VCT::State::Connecting)
                lockedWhileConnecting << s.lockedLocation;
        });

        // A second request while connecting wins; the first never completes.
        service.pushSaTargetLocation("DE");
        // JP replaces DE while DE is still connecting, and the pending DE steps are cancelled.
        service.pushSaTargetLocation("JP");
        QTRY_VERIFY(service.saVpnStatus().statusReady);
        QCOMPARE(service.saTargetLocation(), QStringLiteral("JP"));
        QCOMPARE(service.saVpnStatus().lockedLocation, QStringLiteral("JP"));
        QCOMPARE(service.saVpnStatus().statusContinent, QStringLiteral("Asia"));
        // Waits three step delays: a late step of the cancelled DE attempt would have changed the
        // locked location by now.
        QTest::qWait(150);
        QCOMPARE(service.saVpnStatus().lockedLocation, QStringLiteral("JP"));

        // Connecting already names the location; disconnected, the user's own address follows.
        QVERIFY(lockedWhileConnecting.contains("DE") && lockedWhileConnecting.contains("JP"));
        // An empty target asks for a disconnect.
        service.pushSaTargetLocation(QString());
        QTRY_COMPARE(service.saVpnStatus().state, VCT::State::Disconnected);
        QCOMPARE(service.saVpnStatus().lockedLocation, QString());
        QTRY_VERIFY(service.saVpnStatus().statusReady);
        // Disconnected, the status shows the home location, NL in Europe here.
        QCOMPARE(service.saVpnStatus().statusIp, service.home().publicIp);
        QCOMPARE(service.saVpnStatus().statusCountryIso2, QStringLiteral("NL"));
        QCOMPARE(service.saVpnStatus().statusContinent, QStringLiteral("Europe"));
        // There is only one Connecting, since the JP attempt followed DE with no other state in
        // between.
        QCOMPARE(states, (QList<VCT::State> {VCT::State::Connecting, VCT::State::Connected,
                                             VCT::State::Disconnecting, VCT::State::Disconnected}));

        service.pushSaTargetLocation("XX");
        // An unknown code is refused at once, with no wait: the error is set and the target stays
        // empty.
        QCOMPARE(service.saVpnStatus().error.code, VCT::Error::LocationMissing);
        QCOMPARE(service.saTargetLocation(), QString());
    }

    // Scenario commands as a person or a test types them. A step is a command ("!" first: it must be
    // refused) or "?text": wait until the service's status line contains the text.
    void scenarioCommands_data()
    {
        QTest::addColumn<QStringList>("steps");
        const QString home = "address=198.51.100.200/NL";
        QTest::newRow("idle") << QStringList {"?ready=on uptodate=on state=Disconnected target=- locked=- error=NoError " + home + " rows=60"};
        QTest::newRow("readiness and up-to-date") << QStringList {"ready off", "?ready=off uptodate=on", "uptodate off",
                                                                  "?ready=off uptodate=off", "ready on", "uptodate on",
                                                                  "?ready=on uptodate=on"};
        // While connecting the address is unknown; then DE, index 2 in the catalog, shows
        // 203.0.113.12.
        QTest::newRow("connect and disconnect") << QStringList {"connect de", "?state=Connecting target=DE locked=DE error=NoError address=unknown",
                                                                "?state=Connected target=DE locked=DE error=NoError address=203.0.113.12/DE",
                                                                "disconnect", "?state=Disconnected target=- locked=- error=NoError " + home};
        // An error report ends the connection and clears the target and the locked location, while
        // NoError clears only the error.
        QTest::newRow("error while connected") << QStringList {"connect FR", "?state=Connected target=FR locked=FR", "error NetworkError",
                                                               "?state=Disconnected target=- locked=- error=NetworkError " + home,
                                                               "error NoError", "?state=Disconnected target=- locked=- error=NoError " + home};
        // The code is given as the number 6, and the status shows that code's name.
        QTest::newRow("error by number") << QStringList {"error 6", "?state=Disconnected target=- locked=- error=LocationsListOutdated " + home};
        // fail-next holds for one attempt only. That attempt still shows Connecting first, and the
        // next connect to DE succeeds with NoError, which also shows the earlier error was
        // cleared.
        QTest::newRow("failed attempt") << QStringList {"fail-next PermissionsError", "connect DE", "?state=Connecting target=DE locked=DE",
                                                        "?state=Disconnected target=- locked=- error=PermissionsError " + home,
                                                        "connect DE", "?state=Connected target=DE locked=DE error=NoError"};
        // With DE gone from the list, the request is refused as LocationMissing.
        QTest::newRow("missing location") << QStringList {"remove DE", "connect DE", "?state=Disconnected target=- locked=- error=LocationMissing"};
        QTest::newRow("reconnect") << QStringList {"!reconnect", "connect JP", "?state=Connected target=JP locked=JP error=NoError address=192.0.2.16/JP",
                                                   "reconnect", "?state=Reconnecting target=JP locked=JP error=NoError address=unknown",
                                                   "?state=Connected target=JP locked=JP error=NoError address=192.0.2.16/JP"};
        // After a drop the address is unknown at first, and only later does the home address
        // appear.
        QTest::newRow("drop") << QStringList {"!drop", "connect US", "?state=Connected target=US", "drop",
                                              "?state=Disconnected target=- locked=- error=NoError address=unknown",
                                              "?state=Disconnected target=- locked=- error=NoError " + home};
        // XX is not in the list, so two rows go and 58 remain, and a reset keeps them. Lower-case
        // codes work for replace, and a replace with an unknown code is refused and leaves the 2
        // rows.
        QTest::newRow("list changes") << QStringList {"remove DE FR XX", "?rows=58", "reset", "?rows=58", "replace de fr", "?rows=2",
                                                      "!replace DE XX", "?rows=2", "clear", "?rows=0", "replace all", "?rows=60"};
        // The lone "!" sends an empty command. fail-next and connect without their argument fall
        // through to the unknown-command reply.
        QTest::newRow("refused") << QStringList {"!ready maybe", "!error Bogus", "!fail-next", "!frobnicate", "!connect", "!"};
    }

    void scenarioCommands()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        DevVpnService service(quickOptions(dir.filePath("usage.json")));
        ServiceControl control(service);
        QString error;
        QVERIFY2(service.start(error), qPrintable(error));
        // The list may come late or in batches, so the scenario starts only once every catalog row
        // is in.
        QTRY_COMPARE(service.locations().rowCount(), LocationCatalog::all().size());
        QTRY_VERIFY(service.saVpnStatus().statusReady);

        for (const QString& step : steps) {
            if (step.startsWith('?')) {
                // A "?" step is a wait, not a command: it polls describe() until the text appears,
                // and the failure message shows the last status line.
                QTRY_VERIFY2(service.describe().contains(step.mid(1)),
                             qPrintable(QStringLiteral("waiting for \"%1\", status: %2").arg(step.mid(1), service.describe())));
                continue;
            }
            const bool refused = step.startsWith('!');
            const QString reply = control.execute(refused ? step.mid(1) : step);
            // Each command's reply must start as expected, and the message shows both step and
            // reply.
            QVERIFY2(reply.startsWith(refused ? "failed: " : "ok: "), qPrintable(step + " -> " + reply));
        }
    }

    // Each list change reaches a model replica as the matching notice.
    void listChangesAreModelNotices()
    {
        QTemporaryDir dir;
        UsageStore usage(dir.filePath("usage.json"));
        LocationsListModel model(usage);
        // US, GB, DE and NL.
        model.append(LocationCatalog::all().mid(0, 4));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // XX is skipped, so two of the three go. GB at row 1 is removed first, in argument order.
        QCOMPARE(model.remove({"GB", "XX", "NL"}), 2);
        QCOMPARE(removed.count(), 2);
        // The second rowsRemoved argument is the first removed row.
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(model.isos(), (QStringList {"US", "DE"}));
        model.reset();
        QCOMPARE(reset.count(), 1);
        // Catalog indices 10 to 12 are AT, BE and BR. replace sends one reset, not removals and
        // insertions.
        model.replace(LocationCatalog::all().mid(10, 3));
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.isos(), (QStringList {"AT", "BE", "BR"}));
    }

    void listensOnLoopbackOnly()
    {
        QHostAddress external;
        // Any non-loopback IPv4 address of this machine will do; the last one found is used.
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                external = a;
        }
        if (external.isNull())
            QSKIP("No non-loopback IPv4 address on this machine");

        QTemporaryDir dir;
        const DevServiceOptions options = quickOptions(dir.filePath("usage.json"));
        DevVpnService service(options);
        QString error;
        QVERIFY2(service.start(error), qPrintable(error));

        QTcpSocket loopback;
        loopback.connectToHost(QHostAddress::LocalHost, options.port);
        QVERIFY(loopback.waitForConnected(3000));
        QTcpSocket outside;
        outside.connectToHost(external, options.port);
        QVERIFY(!outside.waitForConnected(3000));
    }

    void portInUseIsReported()
    {
        QTcpServer occupant;
        // The occupant keeps the port bound for the whole case.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        DevServiceOptions options = quickOptions(dir.filePath("usage.json"));
        options.port = occupant.serverPort();
        DevVpnService service(options);
        QString error;
        QVERIFY(!service.start(error));
        // The reason given must name the port.
        QVERIFY2(error.contains(QString::number(options.port)), qPrintable(error));
    }
};

// A core application without widgets provides the event loop that the timers and the QTRY waits
// need.
QTEST_GUILESS_MAIN(DevServiceTest)
#include "tst_DevService.moc"
