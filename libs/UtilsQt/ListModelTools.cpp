/*
 * Adapts a list model for QML so it can be read and written by row index and role name. On
 * adopting a model it builds a role-name table sorted by role number, counts the rows and connects
 * to the model. Reset, layout and column-insertion signals rebuild that table, and row signals
 * keep the count and are re-emitted as row ranges. dataChanged becomes changed, with an optional
 * JavaScript range test and role names. setDataByRoles and onDataChanged share m_buffer, so while
 * a buffered write runs, the model's per-role notifications for that row are gathered and
 * announced once.
 */
#include "ListModelTools.h"

#include "UtilsQt.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

namespace {

// The range test handed to QML with removals and changes. The function is left in the global object's
// "listModelTools" so that scripts can find it there too.
const char* const TesterScript = "( function(exports) {exports.tester = function(index) { return (index >= %1) "
                                 "&& (index <= %2); };})(this.listModelTools = {})";

} // namespace

ListModelTools::ListModelTools(QObject* parent)
    : QObject(parent)
{
}

ListModelTools::~ListModelTools() = default;

QAbstractItemModel* ListModelTools::model() const
{
    return m_model;
}

void ListModelTools::setModel(QAbstractItemModel* model)
{
    if (m_model == model)
        return;

    // Cuts every connection from the old model to this object so its signals stop reaching the
    // handlers; it is skipped when the old model is already gone.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    adoptModel(model);
}

QStringList ListModelTools::roles() const
{
    return m_roles;
}

bool ListModelTools::allowJsValues() const
{
    return m_allowJsValues;
}

void ListModelTools::setAllowJsValues(bool value)
{
    setFlag(m_allowJsValues, value, &ListModelTools::allowJsValuesChanged);
}

bool ListModelTools::allowRoles() const
{
    return m_allowRoles;
}

void ListModelTools::setAllowRoles(bool value)
{
    setFlag(m_allowRoles, value, &ListModelTools::allowRolesChanged);
}

int ListModelTools::itemsCount() const
{
    return m_itemsCount;
}

bool ListModelTools::bufferChanges() const
{
    return m_bufferChanges;
}

void ListModelTools::setBufferChanges(bool value)
{
    setFlag(m_bufferChanges, value, &ListModelTools::bufferChangesChanged);
}

// An empty role returns the whole row as a map from getDataByRoles; an unknown role name or a row
// outside the model gives an invalid QVariant. Only column 0 is read.
QVariant ListModelTools::getData(int index, const QString& role) const
{
    if (role.isEmpty())
        return getDataByRoles(index);

    const int roleNumber = roleNameToInt(role);
    if (roleNumber < 0 || !hasRow(index))
        return {};
    return m_model->data(m_model->index(index, 0), roleNumber);
}

// Role names the model does not know are left out of the map rather than stored as invalid values;
// an empty list reads every role in m_roles.
QVariantMap ListModelTools::getDataByRoles(int index, const QStringList& roles) const
{
    QVariantMap result;
    if (!hasRow(index))
        return result;

    const QModelIndex modelIndex = m_model->index(index, 0);
    for (const QString& role : roles.isEmpty() ? m_roles : roles) {
        if (const int roleNumber = roleNameToInt(role); roleNumber >= 0)
            result.insert(role, m_model->data(modelIndex, roleNumber));
    }
    return result;
}

bool ListModelTools::setData(int index, const QVariant& value, const QString& role)
{
    if (!hasRow(index))
        return false;
    // With no role name the write goes to Qt::EditRole; an unknown name fails before the model is
    // touched.
    const int roleNumber = role.isEmpty() ? int(Qt::EditRole) : roleNameToInt(role);
    if (roleNumber < 0)
        return false;
    return m_model->setData(m_model->index(index, 0), value, roleNumber);
}

// Example: values for "iso" and "region" on row 0 raise depth to 1. Each write's dataChanged for
// row 0 adds its role to m_buffer, and when depth falls back to 0 one changed(0, 0, …) carries
// both names. With buffering off depth stays 0, so each write is announced on its own. Returns
// false if any name is unknown or any write fails.
bool ListModelTools::setDataByRoles(int index, const QVariantMap& values)
{
    if (!hasRow(index) || values.isEmpty())
        return false;

    // The model reports each role on its own; collect them into one notification for the row.
    m_buffer.row = index;
    if (m_bufferChanges)
        ++m_buffer.depth;

    // A local guard so the loop stops writing if a slot reacting to one write deletes the model.
    QPointer<QAbstractItemModel> model = m_model;
    bool allWritten = true;
    for (auto it = values.cbegin(); it != values.cend() && model; ++it) {
        const int roleNumber = roleNameToInt(it.key());
        // The role check comes first so an unknown name skips setData, and allWritten comes last
        // so one failed write does not stop the remaining ones.
        allWritten = roleNumber >= 0 && model->setData(model->index(index, 0), it.value(), roleNumber) && allWritten;
    }

    if (m_bufferChanges && --m_buffer.depth == 0) {
        // The buffer is emptied before emitting, so a slot that writes again starts from a clean
        // buffer.
        const ChangeBuffer collected = std::exchange(m_buffer, ChangeBuffer{});
        // A write that changed nothing is not announced as a change.
        if (collected.pending)
            emit changed(index, index, tester(index, index), affectedRoles(collected.roles));
    }
    return allWritten;
}

QVariantList ListModelTools::collectData(const QString& role, int firstIndex, int lastIndex) const
{
    return collectRows(firstIndex, lastIndex, [&](int row) { return getData(row, role); });
}

QVariantList ListModelTools::collectDataByRoles(const QStringList& roles, int firstIndex, int lastIndex) const
{
    return collectRows(firstIndex, lastIndex, [&](int row) { return QVariant(getDataByRoles(row, roles)); });
}

int ListModelTools::roleNameToInt(const QString& role) const
{
    return m_roleNumbers.value(role, -1);
}

QModelIndex ListModelTools::modelIndexByRow(int row) const
{
    return m_model ? m_model->index(row, 0) : QModelIndex();
}

// Needs m_model to already hold the new model. The three "about to" signals all announce
// beforeModelReset, and their completions share one handler, because a reset, a layout change or
// new columns can each change the role names and row count.
void ListModelTools::connectModel()
{
    QAbstractItemModel* model = m_model;
    if (!model)
        return;

    const auto announceReset = [this] { emit beforeModelReset(); };
    const auto reset = [this] {
        const QStringList previousRoles = m_roles;
        rebuildRoles();
        if (m_roles != previousRoles)
            emit rolesChanged(m_roles);
        updateItemsCount();
        emit modelReset();
    };

    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, announceReset);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, announceReset);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, announceReset);
    connect(model, &QAbstractItemModel::modelReset, this, reset);
    connect(model, &QAbstractItemModel::layoutChanged, this, reset);
    connect(model, &QAbstractItemModel::columnsInserted, this, reset);

    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { emit beforeInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        updateItemsCount();
        emit inserted(first, last);
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { emit beforeRemoved(first, last, tester(first, last)); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        updateItemsCount();
        emit removed(first, last, tester(first, last));
    });
    connect(model, &QAbstractItemModel::dataChanged, this, &ListModelTools::onDataChanged);
    connect(model, &QObject::destroyed, this, &ListModelTools::onModelDestroyed);
}

// Role numbers are sorted so roles lists names in ascending number order. If two numbers share a
// name, the name appears twice in roles and m_roleNumbers maps it to the larger number.
void ListModelTools::rebuildRoles()
{
    m_roles.clear();
    m_roleNumbers.clear();
    if (!m_model)
        return;

    const QHash<int, QByteArray> names = m_model->roleNames();
    QList<int> numbers = names.keys();
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers) {
        const QString name = QString::fromUtf8(names.value(number));
        m_roles.append(name);
        m_roleNumbers.insert(name, number);
    }
}

void ListModelTools::updateItemsCount()
{
    const int count = m_model ? m_model->rowCount() : 0;
    if (count == m_itemsCount)
        return;
    m_itemsCount = count;
    emit itemsCountChanged(count);
}

// Example: during a buffered write to row 2, dataChanged(2, 2, [257]) only adds 257 to the buffer
// and marks it pending. A change to another row, to several rows, or with no buffered write
// running is emitted at once. Columns are ignored.
void ListModelTools::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QVector<int>& roles)
{
    const int first = topLeft.row();
    const int last = bottomRight.row();

    if (m_buffer.depth > 0 && first == last && first == m_buffer.row) {
        // No roles named means all of them changed.
        const QVector<int> changedRoles = roles.isEmpty() ? QVector<int>(m_roleNumbers.cbegin(), m_roleNumbers.cend())
                                                          : roles;
        for (int role : changedRoles) {
            if (!m_buffer.roles.contains(role))
                m_buffer.roles.append(role);
        }
        m_buffer.pending = true;
        return;
    }
    emit changed(first, last, tester(first, last), affectedRoles(roles));
}

// Owners should replace a model before destroying it; if they do not, the tool lets go of it instead
// of reading through a dangling pointer later.
void ListModelTools::onModelDestroyed()
{
    adoptModel(nullptr);
}

// Starts over with a model (or none): nothing buffered, its rows and roles, and every property announced.
void ListModelTools::adoptModel(QAbstractItemModel* model)
{
    // m_model is set first because rebuildRoles and connectModel both read it, and the buffer is
    // cleared so nothing collected for the previous model is announced. The three signals are
    // emitted every time, even when a value is the same as before.
    m_model = model;
    m_buffer = {};
    m_itemsCount = model ? model->rowCount() : 0;
    rebuildRoles();
    connectModel();

    emit modelChanged(model);
    emit itemsCountChanged(m_itemsCount);
    emit rolesChanged(m_roles);
}

void ListModelTools::setFlag(bool& flag, bool value, void (ListModelTools::*changedSignal)(bool))
{
    if (flag == value)
        return;
    flag = value;
    emit(this->*changedSignal)(value);
}

// The engine comes from this object's QML context, then from the engine tied to its JavaScript
// wrapper, then from the one given to registerUtilsQtTypes. Example: tester(2, 4) fills 2 and 4
// into the script, so the function is true for 2, 3 and 4. Each call replaces the global
// listModelTools object, while a function already handed out keeps its own bounds.
QJSValue ListModelTools::tester(int first, int last) const
{
    if (!m_allowJsValues)
        return QJSValue(QJSValue::NullValue);

    QJSEngine* engine = qmlEngine(this);
    if (!engine)
        engine = qjsEngine(this);
    if (!engine)
        engine = UtilsQt::engine();
    if (!engine)
        return QJSValue(QJSValue::NullValue);

    engine->evaluate(QString::fromLatin1(TesterScript).arg(first).arg(last));
    return engine->globalObject().property(QStringLiteral("listModelTools")).property(QStringLiteral("tester"));
}

// An empty vector means all roles and yields the whole roles list, and numbers the model has no
// name for are dropped. Example: [258, 257] with iso = 257 and region = 258 gives "region", "iso".
QStringList ListModelTools::affectedRoles(const QVector<int>& roles) const
{
    if (!m_allowRoles)
        return {};
    if (roles.isEmpty())
        return m_roles;

    QStringList names;
    for (auto it = m_roleNumbers.cbegin(); it != m_roleNumbers.cend(); ++it) {
        if (roles.contains(it.value()))
            names.append(it.key());
    }
    // In the order the model gave them.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return roles.indexOf(m_roleNumbers.value(a)) < roles.indexOf(m_roleNumbers.value(b));
    });
    return names;
}

bool ListModelTools::hasRow(int index) const
{
    return m_model && index >= 0 && index < m_model->rowCount();
}

QVariantList ListModelTools::collectRows(int firstIndex, int lastIndex,
                                         const std::function<QVariant(int)>& readRow) const
{
    QVariantList result;
    int first = 0;
    int last = -1;
    if (!resolveRange(firstIndex, lastIndex, first, last))
        return result;

    result.reserve(last - first + 1);
    for (int row = first; row <= last; ++row)
        result.append(readRow(row));
    return result;
}

// -1 means an open end, and a negative first is raised to 0. Example with 3 rows: (-1, -1) gives
// 0..2, (1, 10) gives 1..2, and (5, -1) gives 5..2, which is empty and returns false. An empty
// model gives last = -1, so it always returns false.
bool ListModelTools::resolveRange(int firstIndex, int lastIndex, int& first, int& last) const
{
    if (!m_model)
        return false;
    // Rows outside the model would only give empty values; leaving them out keeps a wild range from
    // building a list of any size.
    const int rowCount = m_model->rowCount();
    first = std::max(firstIndex == -1 ? 0 : firstIndex, 0);
    last = std::min(lastIndex == -1 ? rowCount - 1 : lastIndex, rowCount - 1);
    return first <= last;
}
