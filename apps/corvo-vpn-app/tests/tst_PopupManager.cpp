/*
 * Tests PopupManager's priority queue by running short scripts of show, close and closeAll, then
 * comparing the queue, read back from its trace text, and the activePopupChanged notifications. A
 * request is shown at once only if its priority beats the head. Otherwise it waits in priority
 * order, with equal priorities kept in arrival order. Popups are identified by name, so duplicates
 * are dropped, and a close takes effect only when it names the head. Further cases check the
 * PopupInfo value type, the trace format, what QML can see of it and the log lines.
 */
#include <PopupManager/PopupManager.h>

#include <ALog/Testing/LogCapture.h>

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

// Each case is a script of queue operations, one per entry:
//   "show NAME PRIORITY", "close NAME", "closeAll"
// and the expectations after the whole script: the queue from head to tail, the number of
// activePopupChanged notifications and the name every notification carried.
namespace {

void run(PopupManager& manager, const QStringList& script)
{
    for (const QString& step : script) {
        // Steps are split on single spaces, so popup names in scripts cannot contain spaces.
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("show")) {
            manager.show(manager.create(words[1], QStringLiteral("qrc:/popups/collection/%1.qml").arg(words[1]),
                                        words[2].toInt()));
        } else if (words[0] == QLatin1String("close")) {
            // The close request has an empty file and the default priority; identity is the name
            // alone, so it still matches the queued entry.
            manager.close(manager.create(words[1], QString()));
        } else if (words[0] == QLatin1String("closeAll")) {
            manager.closeAll();
        } else {
            QFAIL(qPrintable(QStringLiteral("bad script step: ") + step));
        }
    }
}

// Reads the queue back from its trace, head first.
QStringList queueNames(const PopupManager& manager)
{
    QStringList names;
    // After the header, each entry in the trace begins with a newline and three spaces. The first
    // piece, "{Container; Size: N; Data =", is skipped, and each name is the text between the
    // first two single quotes. An empty queue yields one piece and no names.
    const QStringList lines = manager.queueTrace().split(QStringLiteral("\n   "));
    for (int i = 1; i < lines.size(); ++i)
        names << lines[i].section(QLatin1Char('\''), 1, 1);
    return names;
}

} // namespace

class TestPopupManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ALog::Testing::LogCapture::install(); }
    void init() { ALog::Testing::LogCapture::clear(); }

    void queueing_data();
    void queueing();

    void duplicateKeepsFirstRequest();
    void activePopupCarriesFileAndPriorityOfItsRequest();
    void popupInfoValueSemantics();
    void queueTraceFormat();
    void qmlSeesPopupInfo();
    void logLines();
};

void TestPopupManager::queueing_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("notifiedNames");

    QTest::newRow("first request becomes active")
        << QStringList {"show P1 3"} << QStringList {"P1"} << QStringList {"P1"};
    // P2 (10) beats P1 (3), so it takes the head and notifies, and P1 waits behind it.
    QTest::newRow("higher priority replaces the popup on screen")
        << QStringList {"show P1 3", "show P2 10"} << QStringList {"P2", "P1"} << QStringList {"P1", "P2"};
    QTest::newRow("closing the replacing popup brings the replaced one back")
        << QStringList {"show P1 3", "show P2 10", "close P2"} << QStringList {"P1"}
        << QStringList {"P1", "P2", "P1"};
    // An equal priority does not displace the head, so there is no second notification.
    QTest::newRow("equal priority waits behind, without notification")
        << QStringList {"show P1 3", "show P3 3"} << QStringList {"P1", "P3"} << QStringList {"P1"};
    QTest::newRow("equal priority is shown when the head closes")
        << QStringList {"show P1 3", "show P3 3", "close P1"} << QStringList {"P3"} << QStringList {"P1", "P3"};
    // P4 (2) goes ahead of P3 (1) though it came later; neither displaces P1.
    QTest::newRow("lower priorities are ordered among themselves")
        << QStringList {"show P1 3", "show P3 1", "show P4 2"} << QStringList {"P1", "P4", "P3"}
        << QStringList {"P1"};
    // E (4) goes after A (5) and before the three 2s, which keep arrival order B, C, D.
    QTest::newRow("equal priorities keep arrival order deep in the queue")
        << QStringList {"show A 5", "show B 2", "show C 2", "show D 2", "show E 4"}
        << QStringList {"A", "E", "B", "C", "D"} << QStringList {"A"};
    // The second P3 request is dropped by name alone, so its priority of 50 never takes the head.
    QTest::newRow("duplicate name is ignored even with another priority")
        << QStringList {"show P1 3", "show P3 1", "show P3 50"} << QStringList {"P1", "P3"} << QStringList {"P1"};
    QTest::newRow("duplicate of the active popup is ignored")
        << QStringList {"show P1 3", "show P1 3"} << QStringList {"P1"} << QStringList {"P1"};
    QTest::newRow("closing a waiting popup changes nothing")
        << QStringList {"show P1 3", "show P3 1", "close P3"} << QStringList {"P1", "P3"} << QStringList {"P1"};
    QTest::newRow("a waiting popup closed early is still shown later")
        << QStringList {"show P1 3", "show P3 1", "close P3", "close P1"} << QStringList {"P3"}
        << QStringList {"P1", "P3"};
    QTest::newRow("closing an unknown popup changes nothing")
        << QStringList {"show P1 3", "close NOPE"} << QStringList {"P1"} << QStringList {"P1"};
    QTest::newRow("close on an empty queue is silent")
        << QStringList {"close P1"} << QStringList {} << QStringList {};
    // closeAll notifies with an empty popup even when nothing was queued, so the one notified name
    // is empty.
    QTest::newRow("closeAll on an empty queue still notifies")
        << QStringList {"closeAll"} << QStringList {} << QStringList {""};
    QTest::newRow("closeAll empties the queue")
        << QStringList {"show P1 3", "show P2 10", "show P3 1", "closeAll"} << QStringList {}
        << QStringList {"P1", "P2", ""};
    // Closing the only popup notifies with an empty one, seen here as "", and the same name can
    // then be queued again.
    QTest::newRow("a closed popup can be requested again")
        << QStringList {"show P1 3", "close P1", "show P1 3"} << QStringList {"P1"} << QStringList {"P1", "", "P1"};
}

void TestPopupManager::queueing()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, notifiedNames);

    PopupManager manager;
    QSignalSpy spy(&manager, &PopupManager::activePopupChanged);
    run(manager, script);

    QCOMPARE(queueNames(manager), queue);
    // In every case the active popup is the head of the queue, and it is empty exactly when the
    // queue is.
    QCOMPARE(manager.activePopup().name, queue.isEmpty() ? QString() : queue.first());
    QCOMPARE(manager.activePopup().empty(), queue.isEmpty());

    QStringList notified;
    for (const QList<QVariant>& args : spy)
        notified << args.at(0).value<PopupInfo>().name;
    QCOMPARE(notified, notifiedNames);
}

void TestPopupManager::duplicateKeepsFirstRequest()
{
    // The queued entry keeps its own file and place; the second request is dropped whole.
    PopupManager manager;
    manager.show(manager.create("HIGH", "qrc:/high.qml", 10));
    manager.show(manager.create("P", "qrc:/first.qml", 1));
    // This P has the same name as the waiting one, so it is dropped: it neither jumps ahead of
    // HIGH nor brings its file or priority.
    manager.show(manager.create("P", "qrc:/second.qml", 20));
    QCOMPARE(manager.activePopup().name, QString("HIGH"));
    manager.close(manager.create("HIGH", ""));
    QCOMPARE(manager.activePopup().popupQmlFileName, QString("qrc:/first.qml"));
    QCOMPARE(manager.activePopup().priority, 1);
}

void TestPopupManager::activePopupCarriesFileAndPriorityOfItsRequest()
{
    PopupManager manager;
    QSignalSpy spy(&manager, &PopupManager::activePopupChanged);
    manager.show(manager.create("ABOUT", "qrc:/popups/collection/CAboutPopup.qml", 10));
    QCOMPARE(spy.count(), 1);
    const auto carried = spy.at(0).at(0).value<PopupInfo>();
    QCOMPARE(carried.popupQmlFileName, QString("qrc:/popups/collection/CAboutPopup.qml"));
    QCOMPARE(carried.priority, 10);
    QCOMPARE(manager.activePopup().popupQmlFileName, carried.popupQmlFileName);
}

void TestPopupManager::popupInfoValueSemantics()
{
    const PopupInfo none;
    QVERIFY(none.empty());
    QCOMPARE(none.priority, 1);
    QVERIFY(none.popupQmlFileName.isEmpty());

    // Identity is the name alone.
    QVERIFY(PopupInfo("A", "qrc:/a.qml", 1) == PopupInfo("A", "qrc:/other.qml", 7));
    QVERIFY(PopupInfo("A", "qrc:/a.qml", 1) != PopupInfo("B", "qrc:/a.qml", 1));

    QCOMPARE(PopupInfo("MAIN_SCREEN_ABOUT_POPUP", "x", 10).toString(),
             QString("PopupInfo(name: 'MAIN_SCREEN_ABOUT_POPUP', priority: 10)"));
    // create without a priority gives 1, the same as a default PopupInfo.
    QCOMPARE(PopupManager().create("N", "f").priority, 1);
}

void TestPopupManager::queueTraceFormat()
{
    PopupManager manager;
    // An empty queue prints a fixed "No data" form, with no entry lines.
    QCOMPARE(manager.queueTrace(), QString("{Container; Size: 0; No data}"));
    manager.show(manager.create("A", "a", 3));
    manager.show(manager.create("B", "b", 1));
    QCOMPARE(manager.queueTrace(),
             QString("{Container; Size: 2; Data =\n   PopupInfo(name: 'A', priority: 3)"
                     "\n   PopupInfo(name: 'B', priority: 1)}"));
}

void TestPopupManager::qmlSeesPopupInfo()
{
    // QML reads the gadget's name and file, and calls empty() and toString() on it.
    PopupManager::registerTypes();
    const QVariant v = QVariant::fromValue(PopupInfo("X", "qrc:/x.qml", 4));
    // The type is registered under the plain name PopupInfo.
    QCOMPARE(QString(QMetaType::typeName(v.userType())), QString("PopupInfo"));
    const QMetaObject& mo = PopupInfo::staticMetaObject;
    QVERIFY(mo.indexOfProperty("name") >= 0);
    QVERIFY(mo.indexOfProperty("popupQmlFileName") >= 0);
    // priority is a C++ field but not a meta-object property, so QML cannot read it.
    QCOMPARE(mo.indexOfProperty("priority"), -1);
    QVERIFY(mo.indexOfMethod("empty()") >= 0);
    QVERIFY(mo.indexOfMethod("toString()") >= 0);
}

void TestPopupManager::logLines()
{
    using ALog::Testing::LogCapture;
    // Returns the first captured line that contains the text, or an empty string when none does.
    auto lineWith = [](const std::vector<std::string>& lines, const std::string& text) -> std::string {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos)
                return line;
        }
        return {};
    };

    {
        PopupManager manager;
        manager.show(manager.create("P1", "qrc:/p1.qml", 3));
        // Same name with another priority: ignored, and a warning is logged.
        manager.show(manager.create("P1", "qrc:/p1.qml", 7));
        // The close request carries the default priority 1, and the close log line shows that
        // value, not the queued entry's 3.
        manager.close(manager.create("P1", ""));
    }
    // The manager was destroyed when the block above ended, so its destructor line is already
    // captured.
    const std::vector<std::string> lines = LogCapture::take();

    const std::string shown = lineWith(lines, "Show popup PopupInfo(name: 'P1', priority: 3)");
    QVERIFY2(!shown.empty(), "no debug line for show");
    QVERIFY(shown.find("Debug") != std::string::npos);

    const std::string ignored = lineWith(lines, "Existing popup ignored");
    QVERIFY2(!ignored.empty(), "no warning for the duplicate");
    QVERIFY(ignored.find("Warn") != std::string::npos);

    QVERIFY(!lineWith(lines, "Close popup PopupInfo(name: 'P1', priority: 1)").empty());
    // The queue is logged after the show, with size 1, and after the close, with size 0.
    QVERIFY(!lineWith(lines, "Popups queue: {Container; Size: 1; Data =").empty());
    QVERIFY(!lineWith(lines, "Popups queue: {Container; Size: 0; No data}").empty());
    QVERIFY(!lineWith(lines, "~PopupManager").empty());
}

QTEST_GUILESS_MAIN(TestPopupManager)
#include "tst_PopupManager.moc"
