/*
 * Walks the Qt Quick items under a root and reports each visible, enabled item the user can
 * operate that has no accessible role and name of its own and no named accessible ancestor, or
 * whose naming element the window's accessibility tree does not reach. collectTree first gathers
 * every object behind the window's accessible tree into a set. visit then recurses through the
 * item tree and checks each operable item against that set, so the set must be complete before
 * visit starts.
 */
#include "AccessibilityAudit.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace {

bool isOperable(const QQuickItem* item)
{
    if (item->activeFocusOnTab() || item->inherits("QQuickTextInput"))
        return true;
    if (!item->inherits("QQuickMouseArea"))
        return false;
    // The window's drag areas and the hover-only areas take no action.
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("CWindowDragArea")))
        return false;
    return item->property("acceptedButtons").toInt() != Qt::NoButton;
}

bool hasRoleAndName(QAccessibleInterface* element)
{
    // A null interface, the NoRole and Client roles, and a name of only whitespace all count as
    // missing.
    return element && element->role() != QAccessible::NoRole && element->role() != QAccessible::Client
           && !element->text(QAccessible::Name).trimmed().isEmpty();
}

// The element a control sits in: a role that is not just a container, and a name. A list or a page with a
// name does not name the rows and buttons inside it.
bool isNamedElement(QAccessibleInterface* element)
{
    if (!element)
        return false;
    switch (element->role()) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Window:
    case QAccessible::List:
    case QAccessible::PopupMenu:
    case QAccessible::PageTabList:
        return false;
    default:
        return !element->text(QAccessible::Name).trimmed().isEmpty();
    }
}

void collectTree(QAccessibleInterface* element, QSet<QObject*>& reached)
{
    if (!element)
        return;
    // The set holds the QObjects behind the interfaces, so visit can look up a QQuickItem pointer
    // directly; null children are dropped by the check at the top.
    reached.insert(element->object());
    for (int i = 0; i < element->childCount(); ++i)
        collectTree(element->child(i), reached);
}

void visit(QQuickItem* item, const QSet<QObject*>& reached, QStringList& failures)
{
    // Returning here also skips the whole subtree, so controls inside a hidden or disabled item
    // are never reported.
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (isOperable(item)) {
        QQuickItem* element = item;
        // The item itself only needs a role and a name, so even a named List passes for itself;
        // only the ancestors it falls back to must have a non-container role.
        if (!hasRoleAndName(QAccessible::queryAccessibleInterface(item))) {
            element = item->parentItem();
            while (element && !isNamedElement(QAccessible::queryAccessibleInterface(element)))
                element = element->parentItem();
        }
        // The nearest objectName from the item upward, the item included; with none, the report
        // reads "(in )".
        QString where;
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->objectName().isEmpty()) {
                where = i->objectName();
                break;
            }
        // For example "QQuickTextInput (in searchField): not in the window's accessibility tree".
        const QString what = QStringLiteral("%1 (in %2)").arg(QString::fromLatin1(item->metaObject()->className()), where);
        if (!element)
            failures.append(what + QStringLiteral(": no accessible role and name"));
        else if (!reached.contains(element))
            failures.append(what + QStringLiteral(": not in the window's accessibility tree"));
    }
    // Children of an operable item are still visited, so each nested control is judged on its own.
    for (QQuickItem* child : item->childItems())
        visit(child, reached, failures);
}

} // namespace

QStringList unnamedControls(QQuickItem* root)
{
    QStringList failures;
    // One failure line, so a missing window fails the test instead of passing with an empty list.
    if (!root || !root->window())
        return {QStringLiteral("no item in a window")};
    QSet<QObject*> reached;
    collectTree(QAccessible::queryAccessibleInterface(root->window()), reached);
    visit(root, reached, failures);
    return failures;
}
