#include "UtilsQt.h"

#include "ListModelTools.h"
#include "QmlUtils.h"

#include <QPointer>
#include <QQmlEngine>

// Outside any namespace, as the resource initialiser requires. The library is static, so its
// resources are registered explicitly rather than by a static initialiser the linker may drop.
static void initUtilsQtResources()
{
    Q_INIT_RESOURCE(utilsqt);
}

namespace {

QPointer<QQmlEngine> g_engine;

QObject* provideQmlUtils(QQmlEngine*, QJSEngine*)
{
    QmlUtils* utils = QmlUtils::instance();
    QQmlEngine::setObjectOwnership(utils, QQmlEngine::CppOwnership);
    return utils;
}

void registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    constexpr const char* Module = "UtilsQt";
    qmlRegisterSingletonType<QmlUtils>(Module, 1, 0, "QmlUtils", provideQmlUtils);
    qmlRegisterType<ListModelTools>(Module, 1, 0, "ListModelTools");
}

} // namespace

void registerUtilsQtTypes(QQmlEngine* engine)
{
    initUtilsQtResources();
    registerTypes();

    g_engine = engine;
    if (engine) {
        engine->addImportPath(QStringLiteral(":/UtilsQt"));
        engine->addImportPath(QStringLiteral("qrc:/UtilsQt"));
    }
}

QQmlEngine* UtilsQt::engine()
{
    return g_engine;
}
