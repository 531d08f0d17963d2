// ListModelTools against models whose notifications QML's ListModel never produces: resets and layout
// changes, changes without role lists, several roles per write, and a model that is destroyed under it.

#include <UtilsQt/ListModelTools.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QtTest>

#include <memory>

namespace {

// Two custom roles that makeModel registers under the names "iso" and "name"; the tests address
// data through these names.
constexpr int IsoRole = Qt::UserRole + 1;
constexpr int NameRole = Qt::UserRole + 2;

// Builds one row per code with the code under "iso" and its upper-case form under "name", so "at"
// gives "at" and "AT". The unique_ptr lets a test destroy the model while ListModelTools still
// points at it.
std::unique_ptr<QStandardItemModel> makeModel(const QStringList& codes)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setItemRoleNames({{IsoRole, "iso"}, {NameRole, "name"}});
    for (const QString& code : codes) {
        auto* item = new QStandardItem;
        item->setData(code, IsoRole);
        item->setData(code.toUpper(), NameRole);
        model->appendRow(item);
    }
    return model;
}

} // namespace

class ListModelToolsTest : public QObject
{
    Q_OBJECT

private slots:
    // Row "kind" 0 clears the model, which resets it; 1 sorts it, which changes its layout.
    void resetAndLayoutChangesAreReported_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("model reset") << 0;
        QTest::newRow("layout change") << 1;
    }

    // Expects a reset and a layout change alike to reach listeners as beforeModelReset first and
    // modelReset last, with itemsCountChanged only when the row count differs.
    void resetAndLayoutChangesAreReported()
    {
        QFETCH(int, kind);
        auto model = makeModel({"at", "be", "ch"});
        ListModelTools tools;
        tools.setModel(model.get());

        QStringList events;
        connect(&tools, &ListModelTools::beforeModelReset, this, [&] { events << "before"; });
        connect(&tools, &ListModelTools::modelReset, this, [&] { events << "reset"; });
        QSignalSpy countSpy(&tools, &ListModelTools::itemsCountChanged);

        if (kind == 0) {
            model->clear(); // a reset that also drops the rows
            QCOMPARE(tools.itemsCount(), 0);
            QCOMPARE(countSpy.count(), 1);
        } else {
            // Sorting emits layout signals and keeps all three rows, so the count stays 3.
            model->sort(0, Qt::DescendingOrder);
            QCOMPARE(tools.itemsCount(), 3);
            QCOMPARE(countSpy.count(), 0); // unchanged count, no signal
        }
        // At least two events, so other events may fall in between; only the first and the last
        // are fixed.
        QVERIFY(events.size() >= 2);
        QCOMPARE(events.first(), QStringLiteral("before"));
        QCOMPARE(events.last(), QStringLiteral("reset"));
    }

    // An empty role vector in dataChanged means any role may have changed, so the change must name
    // every role ListModelTools knows.
    void changeWithoutRoleListNamesAllRoles()
    {
        QStringListModel model({"a", "b", "c"});
        ListModelTools tools;
        tools.setAllowRoles(true);
        tools.setModel(&model);
        QSignalSpy changed(&tools, &ListModelTools::changed);

        emit model.dataChanged(model.index(0), model.index(2), {});

        QCOMPARE(changed.count(), 1);
        // Signal arguments used here: 0 is the first row, 1 the last row and 3 the role names;
        // argument 2 is not checked.
        QCOMPARE(changed.at(0).at(0).toInt(), 0);
        QCOMPARE(changed.at(0).at(1).toInt(), 2);
        QCOMPARE(changed.at(0).at(3).toStringList(), tools.roles());
    }

    // Writes two roles of one row in one call and expects one changed signal for row 1 naming both
    // roles.
    void multiRoleWriteIsOneChange()
    {
        auto model = makeModel({"at", "be"});
        ListModelTools tools;
        tools.setAllowRoles(true);
        tools.setModel(model.get());
        QSignalSpy changed(&tools, &ListModelTools::changed);

        QVERIFY(tools.setDataByRoles(1, {{"iso", "dk"}, {"name", "DENMARK"}}));

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(changed.at(0).at(1).toInt(), 1);
        // The order of the names in the signal is not fixed, so they are sorted before comparing.
        QStringList roles = changed.at(0).at(3).toStringList();
        roles.sort();
        QCOMPARE(roles, QStringList({"iso", "name"}));
        // Row 0 still holds "AT" from makeModel; row 1 holds the written "DENMARK".
        QCOMPARE(tools.collectData("name"), QVariantList({"AT", "DENMARK"}));

        // A change of another row while the write is under way is not swallowed.
        connect(model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
            if (index.row() == 0)
                model->item(1)->setData("other row", NameRole);
        });
        changed.clear();
        QVERIFY(tools.setDataByRoles(0, {{"iso", "fi"}}));
        // One signal for the write to row 0 and one for the nested write to row 1 that the handler
        // makes while setDataByRoles is still running.
        QCOMPARE(changed.count(), 2);
    }

    // A role name the model lacks makes both write calls return false, and nothing is reported.
    void writeOfAnUnknownRoleFails()
    {
        auto model = makeModel({"at"});
        ListModelTools tools;
        tools.setModel(model.get());
        QSignalSpy changed(&tools, &ListModelTools::changed);

        QVERIFY(!tools.setDataByRoles(0, {{"nosuchrole", 1}}));
        QVERIFY(!tools.setData(0, "x", "nosuchrole"));
        QCOMPARE(changed.count(), 0);
    }

    // After the model is deleted, the tools drop it, emit modelChanged and itemsCountChanged once
    // each, and every read comes back empty or invalid.
    void destroyedModelIsLetGo()
    {
        auto model = makeModel({"at", "be"});
        ListModelTools tools;
        tools.setModel(model.get());
        QSignalSpy modelSpy(&tools, &ListModelTools::modelChanged);
        QSignalSpy countSpy(&tools, &ListModelTools::itemsCountChanged);

        // Deleting the model here is what triggers the tools' cleanup.
        model.reset();

        QCOMPARE(tools.model(), nullptr);
        QCOMPARE(modelSpy.count(), 1);
        QCOMPARE(countSpy.count(), 1);
        QCOMPARE(tools.itemsCount(), 0);
        QVERIFY(tools.roles().isEmpty());
        QVERIFY(tools.collectData("iso").isEmpty());
        QVERIFY(!tools.getData(0, "iso").isValid());
    }

    // first * 10 + last packs a range into one number: insertRows(1, 2) adds rows 1 and 2, giving
    // 12.
    void insertionsAreBracketed()
    {
        auto model = makeModel({"at"});
        ListModelTools tools;
        tools.setModel(model.get());
        QList<QPair<QString, int>> events;
        connect(&tools, &ListModelTools::beforeInserted, this,
                [&](int first, int last) { events.append({"before", first * 10 + last}); });
        connect(&tools, &ListModelTools::inserted, this, [&](int first, int last) {
            events.append({"inserted", first * 10 + last});
            QCOMPARE(tools.itemsCount(), 3); // already counted when the signal arrives
        });

        model->insertRows(1, 2);

        QCOMPARE(events, (QList<QPair<QString, int>>{{"before", 12}, {"inserted", 12}}));
    }
};

// Runs with a core application only, since the tests need no windows.
QTEST_GUILESS_MAIN(ListModelToolsTest)
#include "tst_ListModelTools.moc"
