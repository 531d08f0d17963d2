/*
 * Unit tests for the analytics event type ZezadeEvent, which is stamped, logged, turned into JSON,
 * serialized through AnalyticEventsFactory and queued by GuiEvents when the window becomes
 * visible. initTestCase must run first: it starts log capture, points registry access at a
 * temporary folder and sets the application version that payload later expects. The local
 * OtherEvent gives a second AbstractEvent subclass for comparisons across types. The helper
 * saved() and setInstallerValues() set up serialized bytes and installer registry values for the
 * data-driven cases.
 */
#include <Analytics/AbstractEvents/AnalyticEventsFactory.h>
#include <Analytics/Analytics.h>
#include <Analytics/Events/ZezadeEvent.h>
#include <Analytics/GuiEvents.h>

#include <ALog/Testing/LogCapture.h>
#include <SuitableStruct/Buffer.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>
#include <WinUtils/Platform/Registry.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <memory>

using ALog::Testing::LogCapture;

namespace {

// Minimal second event type: it writes and reads only its type name, so two OtherEvents always
// compare equal and never equal a ZezadeEvent.
class OtherEvent : public AbstractEvent
{
public:
    // The dynamic_cast result converts to bool, so any OtherEvent matches, whatever it holds.
    bool operator==(const AbstractEvent& other) const override { return dynamic_cast<const OtherEvent*>(&other); }
    QString url(int) const override { return "https://example.invalid/other"; }
    QJsonObject toJson() const override { return {}; }
    const char* typeName() const override { return "OtherEvent"; }
    void save(SuitableStruct::Buffer& buffer) const override { saveTypeName(buffer); }
    void load(SuitableStruct::BufferReader& reader) override { loadTypeName(reader); }
};

// Returns the serialized bytes of an event, so a buffer can be built from a temporary in one
// expression.
SuitableStruct::Buffer saved(const AbstractEvent& event)
{
    SuitableStruct::Buffer buffer;
    event.save(buffer);
    return buffer;
}

} // namespace

class tst_AnalyticsEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Capture must be installed before any event is created, or creationIsStampedAndLogged and
        // payload would find no log lines.
        LogCapture::install();
        QVERIFY(m_systemRoot.isValid());
        // The registry stand-in lives in this folder; nothing of the developer's machine is read.
        qputenv("CORVO_SYSTEM_ROOT", m_systemRoot.path().toUtf8());
        // payload expects exactly this string in the JSON "version" field, so the event takes its
        // version from the application.
        QCoreApplication::setApplicationVersion("4.0.0.0");
    }

    void payload_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("instanceId");
        QTest::addColumn<QString>("registerDate");
        QTest::newRow("installer values present") << true << "3f2a9c1e-77b0-4d5e-9c0a-1b2c3d4e5f60" << "2026-12-01 10:11:12";
        QTest::newRow("installer values missing") << false << "" << "";
    }

    void payload()
    {
        QFETCH(bool, installed);
        QFETCH(QString, instanceId);
        QFETCH(QString, registerDate);

        // An empty value deletes the registry entry instead of writing "", so the second row tests
        // truly absent installer values.
        setInstallerValues(installed ? instanceId : QString(), installed ? registerDate : QString());
        // A fixed millisecond timestamp makes the "time" field exact; GuiOpened is expected to
        // serialize as event type 201.
        const ZezadeEvent event(ZezadeEvent::GuiOpened, 1765500000123);
        const QJsonObject json = event.toJson();

        QStringList keys = json.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"client", "event_type", "instance_id", "machine_id", "register_date", "time", "version"}));
        QCOMPARE(json["time"].toDouble(), 1765500000123.0);
        QCOMPARE(json["client"].toString(), QString("CORVO_VPN"));
        QCOMPARE(json["version"].toString(), QString("4.0.0.0"));
        QCOMPARE(json["event_type"].toInt(), 201);
        // The machine id has to match the Latin-1 form of QSysInfo::machineUniqueId() on this
        // host.
        QCOMPARE(json["machine_id"].toString(), QString::fromLatin1(QSysInfo::machineUniqueId()));
        // Missing values are empty strings, never absent or null.
        QVERIFY(json["instance_id"].isString());
        QVERIFY(json["register_date"].isString());
        QCOMPARE(json["instance_id"].toString(), instanceId);
        QCOMPARE(json["register_date"].toString(), registerDate);
        // Building the JSON reads InstanceId from the registry, and the read is logged.
        QVERIFY(LogCapture::contains("Reading registry key: \"InstanceId\""));
    }

    void creationIsStampedAndLogged()
    {
        LogCapture::take();
        // The default timestamp is bracketed by two clock reads, so the test passes without
        // knowing the exact millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const ZezadeEvent event(ZezadeEvent::ConnectionFail);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(event.time() >= before && event.time() <= after);
        QCOMPARE(event.type(), ZezadeEvent::ConnectionFail);
        // The log line names both the numeric type (204) and the enum name.
        QVERIFY(LogCapture::contains("Created event: Event(204, ConnectionFail)"));
    }

    void equality_data()
    {
        QTest::addColumn<int>("typeA");
        QTest::addColumn<qint64>("timeA");
        QTest::addColumn<int>("typeB");
        QTest::addColumn<qint64>("timeB");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same type, same millisecond") << 201 << qint64(1000) << 201 << qint64(1000) << true;
        QTest::newRow("same type, next millisecond") << 201 << qint64(1000) << 201 << qint64(1001) << false;
        QTest::newRow("other type, same millisecond") << 201 << qint64(1000) << 202 << qint64(1000) << false;
    }

    void equality()
    {
        QFETCH(int, typeA);
        QFETCH(qint64, timeA);
        QFETCH(int, typeB);
        QFETCH(qint64, timeB);
        QFETCH(bool, equal);
        const ZezadeEvent a(static_cast<ZezadeEvent::Event>(typeA), timeA);
        const ZezadeEvent b(static_cast<ZezadeEvent::Event>(typeB), timeB);
        // Both directions are checked, so equality must be symmetric: it needs the same type and
        // the same millisecond, and 1000 against 1001 already differs.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void equalityAcrossTypes()
    {
        const ZezadeEvent zezadeEvent;
        const OtherEvent otherEvent;
        const AbstractEvent& zezade = zezadeEvent;
        const AbstractEvent& other = otherEvent;
        // Comparing through base references uses the virtual operator==, so each side's type check
        // rejects the other class.
        QVERIFY(!(zezade == other));
        QVERIFY(!(other == zezade));
        QVERIFY(zezade == zezade);
    }

    void collectorUrlIgnoresEnvironment()
    {
        const ZezadeEvent event(ZezadeEvent::GuiOpened);
        // Negative and unknown environment values still give the same https collector URL on port
        // 4443 with path /tickets.
        for (int environment : {0, 1, -5}) {
            const QUrl url(event.url(environment));
            QCOMPARE(url.scheme(), QString("https"));
            QCOMPARE(url.port(), 4443);
            QCOMPARE(url.path(), QString("/tickets"));
            QVERIFY(!url.host().isEmpty());
        }
    }

    void factoryRoundTrip()
    {
        // load can only rebuild the event if the factory knows the name that saveTypeName writes.
        QVERIFY(AnalyticEventsFactory::isRegistered("ZezadeEvent"));
        const ZezadeEvent original(ZezadeEvent::ServiceResumed, 1234567890123);
        const SuitableStruct::Buffer buffer = saved(original);

        SuitableStruct::BufferReader reader(buffer);
        const auto loaded = AnalyticEventsFactory::load(reader);
        QVERIFY(loaded);
        QVERIFY(*loaded == original);
        // atEnd proves that load reads exactly the bytes save wrote, no fewer.
        QVERIFY(reader.atEnd());
    }

    void factoryRejectsBadBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        const ZezadeEvent event(ZezadeEvent::GuiOpened, 42);
        const QByteArray good = saved(event).toQByteArray();
        SuitableStruct::Buffer unknown;
        // This buffer holds only a type name, so loading fails on the factory lookup before any
        // field is read.
        SuitableStruct::BufferWriter(unknown).write(QString("NoSuchEvent"));

        QTest::newRow("empty") << QByteArray() << "Out of range";
        // Dropping the last three bytes makes a field read run past the end, which reports the
        // same error as an empty buffer.
        QTest::newRow("truncated fields") << good.left(good.size() - 3) << "Out of range";
        QTest::newRow("unknown type name") << unknown.toQByteArray() << "Unknown analytics event type: NoSuchEvent";
    }

    void factoryRejectsBadBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        SuitableStruct::BufferReader reader(bytes);
        try {
            AnalyticEventsFactory::load(reader);
            // Reaching this line means load returned normally, which fails the row.
            QFAIL("no exception");
        } catch (const std::exception& e) {
            QCOMPARE(QString(e.what()), error);
        }
    }

    // Start-up connects the main window's visibility to GuiEvents::windowVisibilityChanged.
    void guiOpenedOncePerRestore()
    {
        Analytics analytics(nullptr, nullptr, 0, 60000, 30);
        QWindow window;
        connect(&window, &QWindow::visibilityChanged, &analytics, &GuiEvents::windowVisibilityChanged);

        // Waits up to two seconds for the queue to reach the given count, since visibility changes
        // arrive through events.
        const auto expect = [&](int queued) { return QTest::qWaitFor([&] { return analytics.queuedCount() == queued; }, 2000); };
        window.show();
        QVERIFY(expect(1));
        for (int restore = 0; restore < 3; ++restore) {
            window.showMinimized();
            QTRY_COMPARE(window.visibility(), QWindow::Minimized);
            // Minimizing queues nothing: the count stays at 1 plus the restores so far, so after
            // three rounds the restores have given 2, 3 and 4.
            QCOMPARE(analytics.queuedCount(), 1 + restore);
            window.showNormal();
            QTRY_COMPARE(window.visibility(), QWindow::Windowed);
            QVERIFY(expect(2 + restore));
        }
        window.showMaximized();
        // Maximized also counts as shown and adds the fifth event, while hiding below adds none.
        QVERIFY(expect(5));
        window.hide();
        QTest::qWait(50);
        QCOMPARE(analytics.queuedCount(), 5);
    }

    void visibilityTable_data()
    {
        QTest::addColumn<QWindow::Visibility>("visibility");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Hidden") << QWindow::Hidden << false;
        QTest::newRow("AutomaticVisibility") << QWindow::AutomaticVisibility << false;
        QTest::newRow("Windowed") << QWindow::Windowed << true;
        QTest::newRow("Minimized") << QWindow::Minimized << false;
        QTest::newRow("Maximized") << QWindow::Maximized << true;
        QTest::newRow("FullScreen") << QWindow::FullScreen << true;
    }

    void visibilityTable()
    {
        QFETCH(QWindow::Visibility, visibility);
        QFETCH(bool, shown);
        // The local Analytics object is what lets the static GuiEvents call queue anything; it is
        // destroyed at the end of each row.
        Analytics analytics(nullptr, nullptr, 0, 60000, 30);
        // The return value says whether the state counts as shown, and only then is exactly one
        // event queued.
        QCOMPARE(GuiEvents::windowVisibilityChanged(visibility), shown);
        QCOMPARE(analytics.queuedCount(), shown ? 1 : 0);
    }

    void sendWithoutAnalyticsIsHarmless()
    {
        // All earlier Analytics objects were locals, so none is left here and send must do nothing
        // without crashing.
        QVERIFY(!Analytics::instance());
        GuiEvents::send(ZezadeEvent::GuiOpened);
    }

private:
    static void setInstallerValues(const QString& instanceId, const QString& registerDate)
    {
        // Values are written under LocalMachine; with CORVO_SYSTEM_ROOT set they go to the
        // temporary folder.
        const std::u16string key = u"Software\\CorvoVPN";
        const auto set = [&](const std::u16string& name, const QString& value) {
            if (value.isEmpty())
                WinPlatform::regDeleteValue(WinPlatform::RegistryRoot::LocalMachine, key, name);
            else
                WinPlatform::regSetString(WinPlatform::RegistryRoot::LocalMachine, key, name, value.toStdU16String());
        };
        set(u"InstanceId", instanceId);
        set(u"RegisterDate", registerDate);
    }

    // Lives as long as the test object, so the folder remains for every slot and is removed when
    // the object is destroyed.
    QTemporaryDir m_systemRoot;
};

// Creates the application object and runs the private slots in declaration order, with
// initTestCase first.
QTEST_MAIN(tst_AnalyticsEvents)
#include "tst_AnalyticsEvents.moc"
