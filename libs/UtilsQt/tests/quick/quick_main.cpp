// Runs the QML test cases of this folder with the UtilsQt module registered as the program does it.

#include <UtilsQt/UtilsQt.h>

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("UTILSQT_TEST_SET", "yes");
        qunsetenv("UTILSQT_TEST_UNSET");
    }

    void qmlEngineAvailable(QQmlEngine* engine) { registerUtilsQtTypes(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(UtilsQtQuick, Setup)

#include "quick_main.moc"
