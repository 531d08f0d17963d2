// The facade's location models: all, search results and the three most recently used.

#include "CountryNameProvider.h"
#include "refactored/BackendInterface.h"

#include <ALog/Testing/LogCapture.h>
#include <ServiceApi/CAT.h>

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// Role numbers for the fake source. makeLocations gives them names, and column() finds roles only
// by those names.
constexpr int isoRole = Qt::UserRole + 1;
constexpr int sectionRole = Qt::UserRole + 2;
constexpr int lastUsageRole = Qt::UserRole + 3;

// The facade with the service part answered from plain members.
class FakeBackend : public BackendInterface
{
public:
    using BackendInterface::BackendInterface;

    // Fixed answers let the QML test check isInitialized and a Connecting vpnStatus without any
    // service.
    bool isInitialized() const override { return true; }
    bool isUpToDate() const override { return false; }
    VCT::VpnStatus vpnStatus() const override
    {
        VCT::VpnStatus s;
        s.state = VCT::State::Connecting;
        return s;
    }
    // target records what setTargetLocation was given, so an assignment made from QML can be
    // checked in C++.
    QString targetLocation() const override { return target; }
    void setTargetLocation(const QString& location) override { target = location; }

    QString target;
};

// Every usage time is an offset from this instant, so the minutes alone decide the order: 40 is
// newer than 30.
const QDateTime base(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);

// Rows: iso and, where given, minutes after `base` of the last use (absent: never used).
std::unique_ptr<QStandardItemModel> makeLocations(const QList<QPair<QString, int>>& rows)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setItemRoleNames({{isoRole, "iso"}, {sectionRole, "sectionIdentifier"}, {lastUsageRole, "lastUsageTime"}});
    for (const auto& [iso, minutes] : rows) {
        auto* item = new QStandardItem(iso);
        item->setData(iso, isoRole);
        // Every row gets section "2"; detachAndReattach checks that this reaches the all-locations
        // model unchanged.
        item->setData(QStringLiteral("2"), sectionRole);
        // A negative count stores a default LastUsageTime for a never-used row; 10 stores base
        // plus 600 seconds.
        item->setData(QVariant::fromValue(minutes < 0 ? CAT::LastUsageTime() : CAT::LastUsageTime(base.addSecs(minutes * 60))),
                      lastUsageRole);
        model->appendRow(item);
    }
    return model;
}

QStringList column(const QAbstractItemModel& model, const QByteArray& roleName)
{
    // A name the model does not publish gives -1 here instead of a real role.
    const int role = model.roleNames().key(roleName, -1);
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

using Rows = QList<QPair<QString, int>>;

} // namespace

// QTest keeps data-column values in QVariant, so Rows needs a metatype.
Q_DECLARE_METATYPE(Rows)

class BackendInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Log output is captured, and CAT's types are registered before any case wraps a
        // LastUsageTime in a QVariant.
        ALog::Testing::LogCapture::install();
        CAT::registerTypes();
    }

    void recentList_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("recent");
        // The used rows sorted newest first are FR 40, US 30, NL 20, DE 10. The first three stay,
        // so DE drops out, and JP and SG are never in the list.
        QTest::newRow("four used: three newest, newest first")
            << Rows {{"DE", 10}, {"FR", 40}, {"JP", -1}, {"US", 30}, {"NL", 20}, {"SG", -1}}
            << QStringList {"FR", "US", "NL"};
        // Only CH (5) and FI (1) are used. Fewer than three used rows gives a shorter list that is
        // not padded with unused rows.
        QTest::newRow("two used among many never used")
            << Rows {{"AT", -1}, {"BE", -1}, {"CH", 5}, {"DK", -1}, {"EE", -1}, {"FI", 1}, {"GR", -1}}
            << QStringList {"CH", "FI"};
        QTest::newRow("none used") << Rows {{"AT", -1}, {"BE", -1}} << QStringList {};
        QTest::newRow("empty list") << Rows {} << QStringList {};
    }

    void recentList()
    {
        QFETCH(Rows, rows);
        CountryNameProvider names;
        FakeBackend backend(names);
        auto source = makeLocations(rows);
        // The recent list must be right as soon as the source is attached, because no event loop
        // runs before the check.
        backend.setBaseLocationsListModel(source.get());
        QTEST(column(*backend.recentLocationsModel(), "iso"), "recent");
    }

    // Using a location again moves it to the top; every other row shifts, and the one pushed to fourth place
    // must leave the list.
    void recentFollowsUse()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        auto source = makeLocations({{"DE", 10}, {"FR", 40}, {"JP", -1}, {"US", 30}, {"NL", 20}});
        backend.setBaseLocationsListModel(source.get());
        // The tester checks every change signal of the recent model against its contents while the
        // source is edited below.
        QAbstractItemModelTester tester(backend.recentLocationsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(column(*backend.recentLocationsModel(), "iso"), (QStringList {"FR", "US", "NL"}));

        // DE gets 50 and becomes newest: DE 50, FR 40, US 30, NL 20. NL, pushed to fourth place,
        // must leave.
        source->item(0)->setData(QVariant::fromValue(CAT::LastUsageTime(base.addSecs(50 * 60))), lastUsageRole);
        QCOMPARE(column(*backend.recentLocationsModel(), "iso"), (QStringList {"DE", "FR", "US"}));

        // JP was never used; with 60 it jumps to the top: JP 60, DE 50, FR 40.
        source->item(2)->setData(QVariant::fromValue(CAT::LastUsageTime(base.addSecs(60 * 60))), lastUsageRole);
        QCOMPARE(column(*backend.recentLocationsModel(), "iso"), (QStringList {"JP", "DE", "FR"}));

        // A new location arriving with the newest use.
        auto* item = new QStandardItem("SE");
        item->setData("SE", isoRole);
        item->setData(QVariant::fromValue(CAT::LastUsageTime(base.addSecs(70 * 60))), lastUsageRole);
        // SE arrives with 70, newer than everything, and takes first place.
        source->appendRow(item);
        QCOMPARE(column(*backend.recentLocationsModel(), "iso"), (QStringList {"SE", "JP", "DE"}));

        // The newest one disappears from the list.
        source->removeRow(source->rowCount() - 1);
        QCOMPARE(column(*backend.recentLocationsModel(), "iso"), (QStringList {"JP", "DE", "FR"}));
    }

    void withoutUsageRoleNothingIsRecent()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        QStandardItemModel source;
        // Only the iso role is published, so no row carries usage data.
        source.setItemRoleNames({{isoRole, "iso"}});
        for (const char* iso : {"DE", "FR"}) {
            auto* item = new QStandardItem(QString::fromLatin1(iso));
            item->setData(QString::fromLatin1(iso), isoRole);
            source.appendRow(item);
        }
        backend.setBaseLocationsListModel(&source);
        QCOMPARE(backend.allLocationsModel()->rowCount(), 2);
        // The all model keeps both rows but the recent model shows none: a missing usage role
        // counts as never used.
        QCOMPARE(backend.recentLocationsModel()->rowCount(), 0);
    }

    void search_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ger") << "ger" << QStringList {"Germany", "Niger"};
        QTest::newRow("GER") << "GER" << QStringList {"Germany", "Niger"};
        QTest::newRow("gEr") << "gEr" << QStringList {"Germany", "Niger"};
        // "de" is Germany's code, but no name contains it, so the search matches names only.
        QTest::newRow("matches the name, not the code") << "de" << QStringList {};
        // Inner text matches too, and the results keep source order: United States comes before
        // United Kingdom.
        QTest::newRow("inner text") << "ited" << QStringList {"United States", "United Kingdom"};
        QTest::newRow("no match") << "xyz" << QStringList {};
        QTest::newRow("empty keeps all")
            << "" << QStringList {"Germany", "France", "Niger", "United States", "United Kingdom"};
    }

    void search()
    {
        QFETCH(QString, filter);
        CountryNameProvider names;
        FakeBackend backend(names);
        auto source = makeLocations({{"DE", -1}, {"FR", -1}, {"NE", -1}, {"US", -1}, {"GB", -1}});
        backend.setBaseLocationsListModel(source.get());
        backend.setLocationsSearchFilter(QStringLiteral("fr")); // a previous search is replaced
        backend.setLocationsSearchFilter(filter);
        // The source rows have no "name" role, so the search model supplies these names.
        QTEST(column(*backend.searchLocationsModel(), "name"), "names");
        // Searching narrows only the search model; the all model still has all five rows.
        QCOMPARE(backend.allLocationsModel()->rowCount(), 5);
    }

    void searchFilterNotifiesOnChangeOnly()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        QSignalSpy changed(&backend, &BackendInterface::locationsSearchFilterChanged);
        // Setting the same value twice emits once. Clearing to an empty string is a change, so it
        // emits again, for two signals in total.
        backend.setLocationsSearchFilter(QStringLiteral("ger"));
        backend.setLocationsSearchFilter(QStringLiteral("ger"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("ger"));
        backend.setLocationsSearchFilter(QString());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(backend.locationsSearchFilter(), QString());
    }

    // The service model comes and goes (availability changes); QML keeps its bindings to the same objects.
    void detachAndReattach()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        // The pointers are taken before any source exists; the end of the test checks that the
        // same objects come back.
        QAbstractItemModel* all = backend.allLocationsModel();
        QAbstractItemModel* search = backend.searchLocationsModel();
        QAbstractItemModel* recent = backend.recentLocationsModel();
        QCOMPARE(all->rowCount(), 0);

        // The filter is set before attaching, and it must apply to each newly attached source.
        backend.setLocationsSearchFilter(QStringLiteral("ger"));
        for (int round = 0; round < 2; ++round) {
            auto source = makeLocations({{"DE", 1}, {"FR", 2}, {"NE", -1}});
            backend.setBaseLocationsListModel(source.get());
            QCOMPARE(all->rowCount(), 3);
            QCOMPARE(column(*search, "name"), (QStringList {"Germany", "Niger"}));
            // FR (2) is newer than DE (1), and NE, never used, is left out.
            QCOMPARE(column(*recent, "iso"), (QStringList {"FR", "DE"}));
            QCOMPARE(column(*all, "sectionIdentifier"), (QStringList {"2", "2", "2"}));

            // Detaching with nullptr must empty all three models without replacing them.
            backend.setBaseLocationsListModel(nullptr);
            QCOMPARE(all->rowCount(), 0);
            QCOMPARE(search->rowCount(), 0);
            QCOMPARE(recent->rowCount(), 0);
        }
        QCOMPARE(backend.allLocationsModel(), all);
        QCOMPARE(backend.searchLocationsModel(), search);
        QCOMPARE(backend.recentLocationsModel(), recent);
    }

    // Destroying the service model while attached (a replica that goes away) leaves empty models.
    void sourceDestroyedWhileAttached()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        auto source = makeLocations({{"DE", 1}, {"FR", 2}});
        backend.setBaseLocationsListModel(source.get());
        // The source is deleted without being detached first, so the facade has to notice the
        // destruction on its own.
        source.reset();
        QCOMPARE(backend.allLocationsModel()->rowCount(), 0);
        QCOMPARE(backend.recentLocationsModel()->rowCount(), 0);
    }

    void qmlSeesTheSingleton()
    {
        CountryNameProvider names;
        FakeBackend backend(names);
        auto source = makeLocations({{"DE", 1}, {"FR", -1}});
        backend.setBaseLocationsListModel(source.get());
        // Types are registered after the backend exists, and the singleton QML sees is this
        // backend, as the last check shows.
        BackendInterface::registerTypes();
        VCT::registerTypes();

        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The QML reads properties, calls a method and writes two properties, covering reads,
        // calls and writes through the singleton.
        component.setData(R"(
            import QtQml 2.15
            import corvo 1.0
            QtObject {
                property bool ready: BackendInterface.isInitialized
                property bool connecting: BackendInterface.vpnStatus.state === VCT.State.Connecting
                property int all: BackendInterface.allLocationsModel.rowCount()
                property int recent: BackendInterface.recentLocationsModel.rowCount()
                Component.onCompleted: {
                    BackendInterface.resetErrorState()
                    BackendInterface.targetLocation = "DE"
                    BackendInterface.locationsSearchFilter = "fra"
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("ready").toBool(), true);
        QCOMPARE(object->property("connecting").toBool(), true);
        QCOMPARE(object->property("all").toInt(), 2);
        // Only DE has a usage time, so the recent model has one row.
        QCOMPARE(object->property("recent").toInt(), 1);
        QCOMPARE(backend.target, QStringLiteral("DE"));
        // "fra" matches France alone, whose code is FR.
        QCOMPARE(column(*backend.searchLocationsModel(), "iso"), QStringList {"FR"});
        object.reset();
        // After the QML object is destroyed, the singleton still points at the local backend.
        QCOMPARE(BackendInterface::instance(), &backend);
    }
};

// Only QtQml types are imported, so a core application is enough.
QTEST_GUILESS_MAIN(BackendInterfaceTest)
#include "tst_BackendInterface.moc"
