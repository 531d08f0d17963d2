// Baseline (b) of the client's benchmarks: baseline (a) with what every start of the client pays for
// before its own work: QApplication (the tray needs Qt Widgets on Linux), the client's QML modules and
// pictures compiled in and imported, a shown tray icon and one settings store.

#include <Settings/Cryptor.h>
#include <Settings/Settings.h>

#include <QApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvo Software"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    QApplication application(argc, argv);
    Cryptor cryptor;
    Settings settings(&cryptor, Settings::Side::Application);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QStringLiteral("qrc:/bench/FullWindow.qml"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
