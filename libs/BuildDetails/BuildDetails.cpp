/*
 * Serves the program's single BuildDetails instance to QML as a singleton that the engine does not
 * own, and exposes two values fixed by build-time macros as constant properties.
 */
#include <BuildDetails/BuildDetails.h>

#include <ALog/ALog.h>

#include <QQmlEngine>

ALOG_MODULE("BuildDetails");

BuildDetails::BuildDetails(QObject* parent)
    : QObject(parent)
{
    LOG_DEBUG;
}

BuildDetails::~BuildDetails()
{
    LOG_DEBUG;
}

void BuildDetails::registerTypes()
{
    LOG_DEBUG;
    // The factory hands QML whatever instance() returns instead of creating an object; a null
    // instance is passed on unchanged. C++ ownership stops a destroyed engine from deleting the
    // instance.
    qmlRegisterSingletonType<BuildDetails>("corvo", 1, 0, "BuildDetails", [](QQmlEngine*, QJSEngine*) -> QObject* {
        BuildDetails* details = instance();
        if (details)
            QQmlEngine::setObjectOwnership(details, QQmlEngine::CppOwnership);
        return details;
    });
}

bool BuildDetails::enableMergedMode() const
{
    return CORVO_MERGED_MODE;
}

bool BuildDetails::allowAdminRights() const
{
    return CORVO_ALLOW_ADMIN_RIGHTS;
}
