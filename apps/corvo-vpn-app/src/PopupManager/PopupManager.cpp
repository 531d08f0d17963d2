/*
 * Keeps popup requests in a list sorted by descending priority, whose head is the one popup QML
 * displays. show() inserts by priority and close() removes only the head; activePopupChanged is
 * emitted whenever the head may have changed. Every change is also written to the verbose log.
 */
#include "PopupManager.h"

#include <ALog/ALog.h>

#include <QQmlEngine>

#include <algorithm>
#include <list>

ALOG_MODULE("PopupManager");

struct PopupManager::Private
{
    // Linked list: requests are inserted in the middle and removed from the head, and entries never move.
    std::list<PopupInfo> queue;

    bool contains(const QString& name) const
    {
        return std::any_of(queue.cbegin(), queue.cend(), [&name](const PopupInfo& p) { return p.name == name; });
    }

    QString headName() const { return queue.empty() ? QString() : queue.front().name; }
};

PopupManager::PopupManager(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    LOG_DEBUG;
}

PopupManager::~PopupManager()
{
    LOG_DEBUG;
}

void PopupManager::registerTypes()
{
    // The metatype lets PopupInfo travel in activePopupChanged and in QVariant to QML; each
    // PopupManager made in QML holds its own queue.
    qRegisterMetaType<PopupInfo>("PopupInfo");
    qmlRegisterType<PopupManager>("corvo", 1, 0, "PopupManager");
}

PopupInfo PopupManager::activePopup() const
{
    // An empty queue yields a default PopupInfo, whose empty() is true.
    return d->queue.empty() ? PopupInfo() : d->queue.front();
}

PopupInfo PopupManager::create(const QString& name, const QString& popupQmlFileName, int priority) const
{
    return PopupInfo(name, popupQmlFileName, priority);
}

void PopupManager::show(const PopupInfo& popupInfo)
{
    LOG_DEBUG << "Show popup " << popupInfo;

    // Identity is the name only, so a repeat with another file or priority is dropped too.
    if (d->contains(popupInfo.name)) {
        LOG_WARN << "Existing popup ignored";
        return;
    }

    const QString headBefore = d->headName();

    // First entry of lower priority: the request goes behind every entry of equal or higher priority.
    const auto insertAt = std::upper_bound(d->queue.begin(), d->queue.end(), popupInfo.priority,
                                           [](int priority, const PopupInfo& entry) { return priority > entry.priority; });
    // upper_bound needs the queue sorted, which holds because this is the only insertion. Example:
    // with priorities 3, 2, 2, 1, a new 2 lands after both 2s and before the 1.
    d->queue.insert(insertAt, popupInfo);
    traceQueue();

    // Comparing head names before and after emits only when the new request went to the front.
    if (d->headName() != headBefore)
        notifyActivePopup();
}

void PopupManager::close(const PopupInfo& popupInfo)
{
    LOG_DEBUG << "Close popup " << popupInfo;

    // Only the popup on screen can be closed; a waiting request keeps its turn.
    if (d->queue.empty() || d->queue.front().name != popupInfo.name)
        return;

    d->queue.pop_front();
    traceQueue();
    // Popping the head always changes it, so the signal is unconditional.
    notifyActivePopup();
}

void PopupManager::closeAll()
{
    LOG_DEBUG;
    d->queue.clear();
    traceQueue();
    // Emits even when the queue was already empty.
    notifyActivePopup();
}

QString PopupManager::queueTrace() const
{
    if (d->queue.empty())
        return QStringLiteral("{Container; Size: 0; No data}");

    QString text = QStringLiteral("{Container; Size: %1; Data =").arg(d->queue.size());
    for (const PopupInfo& entry : d->queue)
        text += QStringLiteral("\n   ") + entry.toString();
    text += QLatin1Char('}');
    return text;
}

void PopupManager::traceQueue() const
{
    LOG_VERB << "Popups queue: " << queueTrace().toUtf8().constData();
}

void PopupManager::notifyActivePopup()
{
    emit activePopupChanged(activePopup());
}
