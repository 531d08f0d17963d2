// QmlUtils::showWindow, as start-up and a second start use it to bring the window back.

#include <UtilsQt/QmlUtils.h>

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

class QmlUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    void showWindowRestoresAndShows_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("states");

        QTest::newRow("hidden in the tray") << false << int(Qt::WindowNoState);
        QTest::newRow("minimised") << true << int(Qt::WindowMinimized);
        QTest::newRow("hidden while minimised") << false << int(Qt::WindowMinimized);
        QTest::newRow("maximised and minimised") << true << int(Qt::WindowMinimized | Qt::WindowMaximized);
    }

    void showWindowRestoresAndShows()
    {
        QFETCH(bool, visible);
        QFETCH(int, states);

        QWindow window;
        window.resize(100, 100);
        window.setWindowStates(Qt::WindowStates(states));
        window.setVisible(visible);

        QmlUtils::instance()->showWindow(&window);

        QVERIFY(window.isVisible());
        QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
        // Whatever else the window was stays as it was.
        QCOMPARE(window.windowStates().testFlag(Qt::WindowMaximized), (states & Qt::WindowMaximized) != 0);
    }

    void showWindowWithoutWindowDoesNothing() { QmlUtils::instance()->showWindow(nullptr); }
};

QTEST_MAIN(QmlUtilsTest)
#include "tst_QmlUtils.moc"
