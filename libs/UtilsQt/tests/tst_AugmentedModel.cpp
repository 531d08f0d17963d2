// AugmentedModel: calculated roles over a source model, pass-through of everything else.

#include <UtilsQt/AugmentedModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// With these two as the source's largest roles, the first calculated role gets 259.
constexpr int isoRole = Qt::UserRole + 1;    // 257
constexpr int regionRole = Qt::UserRole + 2; // 258

// A small location list: iso and region per row.
std::unique_ptr<QStandardItemModel> makeLocations(QHash<int, QByteArray> roles = {{isoRole, "iso"},
                                                                                  {regionRole, "region"}})
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setItemRoleNames(roles);
    // Each item's display text is its iso code too, so a calculated role that falls back to the
    // display role still sees the code.
    const QList<QPair<QString, QString>> rows {{"DE", "Europe"}, {"JP", "Asia"}, {"NE", "Africa"}};
    for (const auto& [iso, region] : rows) {
        auto* item = new QStandardItem(iso);
        item->setData(iso, isoRole);
        item->setData(region, regionRole);
        model->appendRow(item);
    }
    return model;
}

// Lower-cases the first source value; an empty list gives an empty string through value(0).
QVariant lowerIso(const QVariantList& values)
{
    return values.value(0).toString().toLower();
}

} // namespace

class AugmentedModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives source role numbers and the expected number of the first calculated role, one
    // above the larger of Qt::UserRole (256) and the largest source role: 256 + 1 = 257 twice, and
    // 260 + 1 = 261.
    void calculatedRoleNumber_data()
    {
        QTest::addColumn<QVector<int>>("sourceRoles");
        QTest::addColumn<int>("firstCalculated");
        QTest::newRow("all below Qt::UserRole") << QVector<int> {Qt::DisplayRole, 100} << 257;
        QTest::newRow("Qt::UserRole itself") << QVector<int> {Qt::UserRole} << 257;
        QTest::newRow("largest 260") << QVector<int> {257, 260, 258} << 261;
    }

    void calculatedRoleNumber()
    {
        QFETCH(QVector<int>, sourceRoles);
        QHash<int, QByteArray> names;
        for (int role : sourceRoles)
            names.insert(role, "r" + QByteArray::number(role));
        // The first listed role is renamed "iso" so both calculated roles find their source role
        // whatever its number.
        names.insert(sourceRoles.first(), "iso");
        auto source = makeLocations(names);

        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.addCalculatedRole("second", {"iso"}, lowerIso);
        // Roles are registered before the source is set, so this call resolves them.
        model.setSourceModel(source.get());

        QFETCH(int, firstCalculated);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(firstCalculated), QByteArray("name"));
        QCOMPARE(roles.value(firstCalculated + 1), QByteArray("second"));
        // Every source role is still there.
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            QCOMPARE(roles.value(it.key()), it.value());
        // Nothing but the source roles and the two calculated ones.
        QCOMPARE(roles.size(), names.size() + 2);
    }

    void calculatesFromSourceRoles()
    {
        auto source = makeLocations();
        AugmentedModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVariantList seen;
        // Three kinds of source role: a name, a number and a name the source lacks.
        model.addCalculatedRole("label", {"iso", regionRole, "missing"}, [&seen](const QVariantList& values) {
            seen = values;
            return QVariant(values.at(0).toString() + "/" + values.at(1).toString());
        });
        model.setSourceModel(source.get());

        const int label = model.roleNames().key("label");
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(1, 0).data(label).toString(), QStringLiteral("JP/Asia"));
        // By name, by number, and a name the source lacks, which reads the display role.
        QCOMPARE(seen, (QVariantList {"JP", "Asia", "JP"}));
        // The source's own roles pass through.
        QCOMPARE(model.index(2, 0).data(regionRole).toString(), QStringLiteral("Africa"));

        // Not cached: a source change is seen at the next read.
        source->item(1)->setData("KR", isoRole);
        QCOMPARE(model.index(1, 0).data(label).toString(), QStringLiteral("KR/Asia"));
    }

    void roleAddedLaterAppearsAtNextReset()
    {
        auto source = makeLocations();
        AugmentedModel model;
        model.setSourceModel(source.get());
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        // Added after the source was set, so not yet visible.
        QVERIFY(!model.roleNames().values().contains("name"));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Setting the same source again is a reset, which resolves the new role.
        model.setSourceModel(source.get());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.index(0, 0).data(model.roleNames().key("name")).toString(), QStringLiteral("de"));
    }

    // Source roles 257 and 258 are the largest, so the three calculated roles get 259, 260 and 261
    // in registration order. Each expected vector is the changed roles plus the calculated ones
    // that read them, in ascending order.
    void dataChangedAddsDependentRoles_data()
    {
        QTest::addColumn<QVector<int>>("sourceRoles");
        QTest::addColumn<QVector<int>>("expected");
        // "name" (259) depends on iso, "continent" (260) on region, "both" (261) on both.
        QTest::newRow("iso") << QVector<int> {isoRole} << QVector<int> {isoRole, 259, 261};
        QTest::newRow("region") << QVector<int> {regionRole} << QVector<int> {regionRole, 260, 261};
        // The input order does not matter, because the forwarded list comes out sorted.
        QTest::newRow("both, unsorted") << QVector<int> {regionRole, isoRole}
                                        << QVector<int> {isoRole, regionRole, 259, 260, 261};
        // A role that no calculated role reads is forwarded alone.
        QTest::newRow("unrelated role") << QVector<int> {Qt::ToolTipRole} << QVector<int> {Qt::ToolTipRole};
        // An empty list means every role and stays empty when forwarded.
        QTest::newRow("all roles") << QVector<int> {} << QVector<int> {};
    }

    void dataChangedAddsDependentRoles()
    {
        QFETCH(QVector<int>, sourceRoles);
        auto source = makeLocations();
        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.addCalculatedRole("continent", {"region"}, lowerIso);
        model.addCalculatedRole("both", {"iso", "region"}, lowerIso);
        model.setSourceModel(source.get());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Emitted by hand so the spy sees a single notification over all three rows with exactly
        // these roles.
        emit source->dataChanged(source->index(0, 0), source->index(2, 0), sourceRoles);

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 0));
        QTEST(changed.at(0).at(2).value<QVector<int>>(), "expected");
    }

    // Proxies on top must follow a change of the calculated value.
    void proxyOnTopFollowsCalculatedChange()
    {
        auto source = makeLocations();
        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.setSourceModel(source.get());
        QSortFilterProxyModel filter;
        filter.setSourceModel(&model);
        filter.setFilterRole(model.roleNames().key("name"));
        // The filter reads the calculated role: of "de", "jp" and "ne", only "jp" contains "j".
        filter.setFilterFixedString("j");
        QCOMPARE(filter.rowCount(), 1);

        // Row 0 becomes "je" only through the iso change, and the filter sees it only if that
        // change also names the calculated role.
        source->item(0)->setData("JE", isoRole);
        QCOMPARE(filter.rowCount(), 2);
    }

    void setDataOnCalculatedRoleIsRefused()
    {
        auto source = makeLocations();
        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.setSourceModel(source.get());
        QSignalSpy sourceChanged(source.get(), &QAbstractItemModel::dataChanged);

        // Writing a calculated role fails and leaves the source untouched, with no dataChanged
        // there.
        QVERIFY(!model.setData(model.index(0, 0), "xx", model.roleNames().key("name")));
        QCOMPARE(sourceChanged.count(), 0);
        QCOMPARE(source->item(0)->data(isoRole).toString(), QStringLiteral("DE"));

        // Source roles are written through.
        QVERIFY(model.setData(model.index(0, 0), "AT", isoRole));
        QCOMPARE(source->item(0)->data(isoRole).toString(), QStringLiteral("AT"));
    }

    void updaterEmitsForItsRoleUntilModelIsGone()
    {
        auto source = makeLocations();
        auto model = std::make_unique<AugmentedModel>();
        model->addCalculatedRole("first", {"iso"}, lowerIso);
        // The updater of the second role, numbered one above the first.
        const AugmentedModel::Updater update = model->addCalculatedRole("second", {"region"}, lowerIso);
        model->setSourceModel(source.get());
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        update(model->index(0, 0), model->index(1, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int> {model->roleNames().key("second")});

        model.reset();
        update(QModelIndex(), QModelIndex()); // must not touch the destroyed model
    }

    void deletingSourceEmptiesModel()
    {
        auto source = makeLocations();
        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.setSourceModel(source.get());
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QCOMPARE(proxy.rowCount(), 3);
        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // Deleting the source empties the model through one reset, which the proxy above follows.
        source.reset();

        QCOMPARE(aboutToReset.count(), 1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(proxy.rowCount(), 0);
        QVERIFY(model.sourceModel() == nullptr);
        QVERIFY(model.roleNames().isEmpty());
        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    }

    void structuralChangesPassThrough()
    {
        auto source = makeLocations();
        AugmentedModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        model.setSourceModel(source.get());
        const int name = model.roleNames().key("name");
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        auto* item = new QStandardItem("FR");
        item->setData("FR", isoRole);
        // Rows are now DE, FR, JP, NE, and the new row's calculated value can be read at once.
        source->insertRow(1, item);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.index(1, 0).data(name).toString(), QStringLiteral("fr"));

        // Removing DE leaves FR, JP, NE.
        source->removeRow(0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 0).data(name).toString(), QStringLiteral("fr"));

        // A reset with other role numbers re-resolves the calculated role.
        source->setItemRoleNames({{isoRole, "iso"}, {300, "extra"}});
        // The spy starts after the role names change, so the one reset counted comes from clear();
        // the appendRow and setData after it are not resets.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        source->clear();
        source->appendRow(new QStandardItem("x"));
        source->item(0)->setData("CH", isoRole);
        QCOMPARE(reset.count(), 1);
        // Source roles are now 257 and 300, so the calculated role moves to 301.
        QCOMPARE(model.roleNames().key("name"), 301);
        QCOMPARE(model.index(0, 0).data(301).toString(), QStringLiteral("ch"));
    }

    void withoutSourceEverythingIsEmpty()
    {
        AugmentedModel model;
        model.addCalculatedRole("name", {"iso"}, lowerIso);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        QVERIFY(!model.index(0, 0).isValid());
        QVERIFY(model.roleNames().isEmpty());
        // Writes without a source fail.
        QVERIFY(!model.setData(QModelIndex(), 1, Qt::DisplayRole));
    }
};

// Runs with a core application only, since the tests use item models and no windows.
QTEST_GUILESS_MAIN(AugmentedModelTest)
#include "tst_AugmentedModel.moc"
