/*
 * Builds, tests and formats popup requests for QML and the log.
 */
#include "PopupInfo.h"

#include <ALog/ALog.h>

PopupInfo::PopupInfo(const QString& popupName, const QString& qmlFileName, int popupPriority)
    : name(popupName), popupQmlFileName(qmlFileName), priority(popupPriority)
{
}

bool PopupInfo::empty() const
{
    return name.isEmpty();
}

QString PopupInfo::toString() const
{
    // Example: name "rate" with priority 2 gives "PopupInfo(name: 'rate', priority: 2)"; the file
    // name is left out.
    return QStringLiteral("PopupInfo(name: '%1', priority: %2)").arg(name).arg(priority);
}

ALog::Record& operator<<(ALog::Record& record, const PopupInfo& info)
{
    return record << info.toString().toUtf8().constData();
}
