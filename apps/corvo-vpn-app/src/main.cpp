/*
 * Starts the program: sets graphics attributes, makes the single-instance application and reads
 * --tray-minimized. It then builds the long-lived objects on the stack in dependency order,
 * registers the QML types and loads Main.qml. The window is shown unless the program was started
 * to the tray, and the window, analytics and service start rules are wired before the event loop
 * runs.
 */
#include "CountryNameProvider.h"
#include "PopupManager/PopupManager.h"
#include "Shell/TerminationSignals.h"
#include "StartupManager/ServiceStartRules.h"
#include "StartupManager/StartupManager.h"
#include "refactored/BackendInterface.h"
#include "refactored/BackendServiceApi.h"

#include <ALog/ALog.h>
#include <ALog/StartupLogging.h>
#include <Analytics/Analytics.h>
#include <Analytics/GuiEvents.h>
#include <BuildDetails/BuildDetails.h>
#include <HttpRequester/HttpRequester.h>
#include <ServiceApi/CAT.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/VCT.h>
#include <Settings/Cryptor.h>
#include <Settings/Settings.h>
#include <SingleApplication/SingleApplication.h>
#include <UtilsQt/QmlUtils.h>
#include <UtilsQt/UtilsQt.h>
#include <WinUtils/Platform/System.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <memory>

ALOG_MODULE("Main");

namespace {

QQuickWindow* findMainWindow(const QQmlApplicationEngine& engine)
{
    // Takes the first root object that is a QQuickWindow; the result is null when Main.qml failed
    // or made no window.
    for (QObject* object : engine.rootObjects()) {
        if (auto* window = qobject_cast<QQuickWindow*>(object))
            return window;
    }
    return nullptr;
}

// Must run after StartupManager and the backend exist, since their registrations hand the existing
// instances to QML.
void registerTypes(QQmlApplicationEngine& engine)
{
    registerUtilsQtTypes(&engine);
    PopupManager::registerTypes();
    CAT::registerTypes();
    VCT::registerTypes();
    BuildDetails::registerTypes();
    StartupManager::registerTypes();
    CountryNameProvider::registerTypes();
    BackendInterface::registerTypes();
}

// Bringing the window forward on a second start, and a usage event whenever the user can see the window.
// Analytics is connected before the service start rules, so the event is queued first.
void wireMainWindow(QQuickWindow* window, SingleApplication& application, QQmlApplicationEngine& engine,
                    Analytics& analytics)
{
    // A second start of the program reaches this instance through instanceStarted.
    QObject::connect(&application, &SingleApplication::instanceStarted, &engine,
                     [window] { QmlUtils::instance()->showWindow(window); });
    QObject::connect(window, &QWindow::visibilityChanged, &analytics,
                     [](QWindow::Visibility visibility) { GuiEvents::windowVisibilityChanged(visibility); });
}

} // namespace

int main(int argc, char* argv[])
{
    if (WinPlatform::hypervisorPresent())
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // Application attributes must be set before the application object is constructed to take
    // effect.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);

    // Set before anything reads them; StartupManager, for one, uses the application name for the
    // start entry.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvo Software"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0.0.0"));

    // The flags make one instance machine-wide whatever the version or install path; false allows
    // no secondary instance.
    SingleApplication application(argc, argv, false,
                                  SingleApplication::SystemScope | SingleApplication::IgnoreAppVersion |
                                      SingleApplication::IgnoreAppPath,
                                  1000, QString());
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/corvovpn-gui.png")));
    // Needs the application object, which parents the socket notifier.
    quitOnTerminationSignals(application);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvo VPN"));
    QCommandLineOption trayMinimizedOption(QStringLiteral("tray-minimized"),
                                           QStringLiteral("Start the application minimized to tray"));
    parser.addOption(trayMinimizedOption);
    // process() ends the program on an unknown option.
    parser.process(application);
    const bool trayMinimized = parser.isSet(trayMinimizedOption);

    const QString logFilePath = ALog::StartupLogging::defaultLogFilePath();
    ALog::StartupLogging logging(logFilePath);

    // Each object is built after the ones it takes, so the reverse destruction at exit tears down
    // users before what they use.
    Cryptor cryptor;
    Settings settings(&cryptor, Settings::Side::Application);
    HttpRequester httpRequester(QStringLiteral("CORVO_VPN_WINDOWS_APPLICATION"));
    Analytics analytics(&settings, &httpRequester, 0, 1000, 30);
    CountryNameProvider countryNameProvider;
    BuildDetails buildDetails;
    ServiceApiReplicaProvider replicaProvider;
    StartupManager startupManager(replicaProvider);
    const auto backend = std::make_unique<BackendServiceApi>(countryNameProvider, replicaProvider);

    LOG_DEBUG << "QML engine preparation";
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QUrl mainUrl(QStringLiteral("qrc:/Main.qml"));

    // Queued, so the handler runs inside exec(); an exit() requested before the loop starts would
    // have nothing to end. A failed Main.qml then ends the program with -1.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &application,
        [mainUrl](QObject* object, const QUrl& url) {
            if (!object && url == mainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);

    LOG_DEBUG << "Types registration";
    registerTypes(engine);

    LOG_DEBUG << "Load QML";
    // Set before load() so Main.qml's bindings see it on their first evaluation.
    engine.rootContext()->setContextProperty(QStringLiteral("isTrayMinimizedSet"), trayMinimized);
    engine.load(mainUrl);
    QQuickWindow* window = findMainWindow(engine);

    // The GuiOpened event is sent only when the window is shown at start; later showings go
    // through the visibility handler.
    if (window && !trayMinimized) {
        QmlUtils::instance()->showWindow(window);
        GuiEvents::send(ZezadeEvent::GuiOpened);
    }

    // Qt.quit() from QML ends the event loop.
    QObject::connect(&engine, &QQmlEngine::quit, &application, &QCoreApplication::quit);

    if (window)
        wireMainWindow(window, application, engine, analytics);

    // Tracking of the machine state, and starting the service only while the user can see the window.
    const ServiceStartRules serviceStartRules(startupManager, window, trayMinimized);

    LOG_DEBUG << "Starting event loop";
    // Leaving main destroys everything in reverse order of construction: the QML engine first, so that no
    // binding runs against a destroyed backend object, the application object last.
    return application.exec();
}
