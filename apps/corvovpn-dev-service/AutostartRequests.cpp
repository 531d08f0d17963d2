#include "AutostartRequests.h"

#include <QDebug>

void AutostartRequests::enable(const QString& appName, const QString& appPath)
{
    qInfo().noquote() << QStringLiteral("saEnableAutostart: would create the start entry \"%1\" with command \"%2\"")
                             .arg(appName, appPath);
}

void AutostartRequests::disable(const QString& appName)
{
    qInfo().noquote() << QStringLiteral("saDisableAutostart: would remove the start entry \"%1\"").arg(appName);
}
