/*
 * A QML object around a QAbstractItemModel, whose read-only properties mirror the model's role
 * names and row count. Three switches shape the change signals, and invokable methods read and
 * write by row and role name. A QPointer holds the model, and a small buffer lets a multi-role
 * write be announced as one change.
 */
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// Lets QML follow and read a list model by row and role name: re-emits the model's changes as plain
// signals with row ranges, and collects role values over rows.
class ListModelTools : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QStringList roles READ roles NOTIFY rolesChanged)
    Q_PROPERTY(bool allowJsValues READ allowJsValues WRITE setAllowJsValues NOTIFY allowJsValuesChanged)
    Q_PROPERTY(bool allowRoles READ allowRoles WRITE setAllowRoles NOTIFY allowRolesChanged)
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY itemsCountChanged)
    Q_PROPERTY(bool bufferChanges READ bufferChanges WRITE setBufferChanges NOTIFY bufferChangesChanged)

public:
    explicit ListModelTools(QObject* parent = nullptr);
    ~ListModelTools() override;

    QAbstractItemModel* model() const;
    void setModel(QAbstractItemModel* model);
    QStringList roles() const;
    bool allowJsValues() const;
    void setAllowJsValues(bool value);
    bool allowRoles() const;
    void setAllowRoles(bool value);
    int itemsCount() const;
    bool bufferChanges() const;
    void setBufferChanges(bool value);

    // The default empty role returns the whole row as a map.
    Q_INVOKABLE QVariant getData(int index, const QString& role = QString()) const;
    Q_INVOKABLE QVariantMap getDataByRoles(int index, const QStringList& roles = QStringList()) const;
    Q_INVOKABLE bool setData(int index, const QVariant& value, const QString& role = QString());
    Q_INVOKABLE bool setDataByRoles(int index, const QVariantMap& values);
    // -1 for either index means the model's first or last row.
    Q_INVOKABLE QVariantList collectData(const QString& role = QString(), int firstIndex = -1, int lastIndex = -1) const;
    Q_INVOKABLE QVariantList collectDataByRoles(const QStringList& roles = QStringList(), int firstIndex = -1,
                                                int lastIndex = -1) const;
    Q_INVOKABLE int roleNameToInt(const QString& role) const;
    Q_INVOKABLE QModelIndex modelIndexByRow(int row) const;

signals:
    void modelChanged(QAbstractItemModel* model);
    void rolesChanged(const QStringList& roles);
    void allowJsValuesChanged(bool allowJsValues);
    void allowRolesChanged(bool allowRoles);
    void itemsCountChanged(int itemsCount);
    void bufferChangesChanged(bool bufferChanges);

    void beforeModelReset();
    void modelReset();
    void beforeInserted(int index1, int index2);
    void inserted(int index1, int index2);
    // tester is a JavaScript function that is true for indexes in the range, or null when
    // allowJsValues is off or no engine is found.
    void beforeRemoved(int index1, int index2, const QJSValue& tester);
    void removed(int index1, int index2, const QJSValue& tester);
    // affectedRoles is empty when allowRoles is off.
    void changed(int index1, int index2, const QJSValue& tester, const QStringList& affectedRoles);

private:
    void connectModel();
    void rebuildRoles();
    void updateItemsCount();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void onModelDestroyed();
    void adoptModel(QAbstractItemModel* model);
    void setFlag(bool& flag, bool value, void (ListModelTools::*changedSignal)(bool));
    QJSValue tester(int first, int last) const;
    QStringList affectedRoles(const QVector<int>& roles) const;
    // The rows first to last that exist; empty when none.
    bool resolveRange(int firstIndex, int lastIndex, int& first, int& last) const;
    bool hasRow(int index) const;
    // The values readRow gives for the rows of the range that exist.
    QVariantList collectRows(int firstIndex, int lastIndex, const std::function<QVariant(int)>& readRow) const;

    // Becomes null if the model is deleted, so reads see no model rather than a freed one.
    QPointer<QAbstractItemModel> m_model;
    // Role names in ascending role-number order.
    QStringList m_roles;
    QHash<QString, int> m_roleNumbers;
    // Off by default, so removal and change signals carry a null tester.
    bool m_allowJsValues = false;
    bool m_allowRoles = false;
    int m_itemsCount = 0;
    // On by default, so setDataByRoles announces one change per call.
    bool m_bufferChanges = true;

    // Shared by setDataByRoles and onDataChanged. depth counts buffered writes in progress and row
    // is the row being written. roles gathers the role numbers reported for that row without
    // duplicates, and pending records that at least one was reported.
    struct ChangeBuffer
    {
        int depth = 0;
        int row = -1;
        QVector<int> roles;
        bool pending = false;
    } m_buffer;
};
