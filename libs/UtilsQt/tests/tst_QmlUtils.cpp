// QmlUtils::showWindow, as start-up and a second start use it to bring the window back, and the keep-awake
// switches as the system sees them.

#include <UtilsQt/QmlUtils.h>
#include <WinUtils/Platform/System.h>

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

    void keepAwakeSwitchesSetTheExecutionState_data()
    {
        namespace State = WinPlatform::ExecutionState;
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("display");
        QTest::addColumn<quint32>("expected");

        QTest::newRow("neither") << false << false << quint32(State::Continuous);
        QTest::newRow("system") << true << false << quint32(State::Continuous | State::SystemRequired);
        QTest::newRow("display") << false << true << quint32(State::Continuous | State::DisplayRequired);
        QTest::newRow("both") << true << true
                              << quint32(State::Continuous | State::SystemRequired | State::DisplayRequired);
    }

    void keepAwakeSwitchesSetTheExecutionState()
    {
        QFETCH(bool, system);
        QFETCH(bool, display);
        QFETCH(quint32, expected);

        QmlUtils* utils = QmlUtils::instance();
        // From the opposite values, so that every row changes both switches.
        utils->setSystemRequired(!system);
        utils->setDisplayRequired(!display);
        utils->setSystemRequired(system);
        utils->setDisplayRequired(display);

        // The call answers with the state it replaces: the one the switches set.
        const std::uint32_t current = WinPlatform::setThreadExecutionState(WinPlatform::ExecutionState::Continuous);
        QCOMPARE(quint32(current), expected);
    }
};

QTEST_MAIN(QmlUtilsTest)
#include "tst_QmlUtils.moc"
