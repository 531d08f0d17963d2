// Baseline of the idle-CPU benchmark: the smallest Qt Quick window of the client's size, nothing else.

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick 2.15
        import QtQuick.Window 2.15
        Window {
            width: 800
            height: 600
            visible: true
            color: "#1D1C21"
            Text { anchors.centerIn: parent; color: "white"; text: "idle" }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
