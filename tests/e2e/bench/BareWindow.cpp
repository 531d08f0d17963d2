// Baseline (a) of the client's benchmarks: the smallest Qt Quick program of the client's window size, one
// Rectangle loaded from the resources. The rectangle can turn without end: the baseline of the
// connect animation's frame rate.

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QStringLiteral("qrc:/bench/BareWindow.qml"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
