// End to end: the real client against the development VPN service under X (Xvfb in the test scripts).
// The client is observed through the test-only inspection probe (InspectionProbe.cpp, preloaded) and
// driven with real X pointer events from xdotool.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

namespace {

// initTestCase binds this port for a moment before starting the service, so a second listener
// fails the run at once instead of misleading the client.
constexpr quint16 ServicePort = 19206;     // the client always connects there
// Used for the probe's first answer and the first fill of the list, which include the client's
// whole start.
constexpr int StartTimeoutMs = 30000;
// Bounds every later wait for the interface and every wait for a service acknowledgement.
constexpr int StepTimeoutMs = 15000;

// Polls the condition every 100 ms until it holds or more than timeoutMs has passed. A condition
// already true returns at once without waiting, and with 15000 ms there are about 150 polls before
// false.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // QTest::qWait keeps the event loop turning, so the probe socket and the service's output
        // keep delivering data between polls.
        QTest::qWait(100);
    }
    return true;
}

} // namespace

// All three tests share one client and one service started in initTestCase, and QtTest runs the
// slots in the order declared, so each test begins in the state the one before it left.
class ConnectFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void selectConnectAndDisconnect();
    void keyboardOnlyConnection();
    void statesTheServiceDrives();

private:
    QJsonObject request(const QJsonObject& message);
    QJsonObject item(const QString& name, const QStringList& props = {}, const QString& within = {});
    QVariant prop(const QString& name, const QString& property, const QString& within = {});
    bool click(const QJsonObject& described);
    bool moveMouseAway();
    bool pressKey(const QString& key);
    bool focusClientWindow();
    bool tabTo(const QString& name);
    void screenshot(const QString& fileName);
    QString logText() const;
    bool serviceCommand(const QString& line);

    // Read from xdotool in initTestCase; moveMouseAway aims at its far corner.
    QSize m_screen;
    // Root of the private home, runtime and system folders and of the probe's socket; logText
    // reads the client's log from here.
    QTemporaryDir m_dir;
    QProcess m_service;
    QProcess m_client;
    // One connection to the probe, reused by every request; replies come back in the order
    // requests were written.
    QLocalSocket m_probe;
};

// Checks the prerequisites first (a display, xdotool, a large enough screen, a free service port),
// then starts the service and then the client with the probe preloaded, and waits for the probe to
// answer.
void ConnectFlow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (scripts/run-tests.sh runs ctest under xvfb-run)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is missing (scripts/install-deps.sh)");
    {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        QVERIFY(geometry.waitForFinished(5000));
        // Output such as "1280 1024" splits into two fields; any other shape leaves an invalid
        // QSize, whose negative width fails the check below.
        const QStringList size = QString::fromLatin1(geometry.readAllStandardOutput()).split(QLatin1Char(' '));
        m_screen = size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
        // 1024 x 700 leaves room beside the 800 x 600 window, so moveMouseAway can park the
        // pointer off it.
        QVERIFY2(m_screen.width() >= 1024 && m_screen.height() >= 700,
                 "the X screen must hold the 800 x 600 window with room beside it (xvfb-run -s \"-screen 0 1280x1024x24\")");
    }
    {
        // The port is bound only inside this block and released when the block ends, so the
        // service can take it next; a failed bind means someone else listens there.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, ServicePort))
            QFAIL(qPrintable(QStringLiteral("Port %1 on 127.0.0.1 is in use (another VPN service, development service "
                                            "or test run?); the client can only use that port, so this test cannot run "
                                            "now. Stop the other user of the port and run it again.")
                                 .arg(ServicePort)));
    }

    // A private home, profile, temp folder (the single-instance block lives there) and stand-in system.
    const QString root = m_dir.path();
    // Each variable below points to a fresh folder under the temporary directory, so the client's
    // settings, logs and runtime files stay out of the real user's home; logText depends on
    // XDG_DATA_HOME being set here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"},
        {"CORVO_SYSTEM_ROOT", "system-root"}};
    for (const auto& [variable, folder] : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder);
        QVERIFY(QDir().mkpath(path));
        env.insert(QLatin1String(variable), path);
    }
    // Owner-only rights, as the XDG base directory rules ask of a runtime folder.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The service gets the environment before the client-only variables below are added, so it
    // runs without the probe or the forced Qt settings.
    m_service.setProcessEnvironment(env);
    // Only its error channel is forwarded; standard output stays buffered for serviceCommand to
    // read acknowledgements from.
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Scenario commands go to its standard input; their replies come on its standard output.
    m_service.start(QStringLiteral(CORVO_DEV_SERVICE), QStringList());
    QVERIFY2(m_service.waitForStarted(), "the development service did not start");

    // The xcb platform talks to the X display that xdotool drives; the basic render loop and
    // software GL let Qt Quick draw under Xvfb without a GPU.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // The probe library starts only because CORVO_E2E_PROBE is also set, and it listens on that
    // path.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVO_E2E_PROBE_LIBRARY));
    env.insert(QStringLiteral("CORVO_E2E_PROBE"), root + QStringLiteral("/probe.sock"));
    m_client.setProcessEnvironment(env);
    // The client's output goes straight to the test log; nothing here reads it.
    m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    m_client.start(QStringLiteral(CORVO_CLIENT), QStringList());
    QVERIFY2(m_client.waitForStarted(), "the client did not start");

    // Each poll retries the connection, since the socket exists only once the client's event loop
    // has created the probe; the loop also ends if the client exits, which the next check tells
    // apart.
    QVERIFY2(waitUntil([this] {
                 m_probe.connectToServer(m_dir.path() + QStringLiteral("/probe.sock"));
                 return m_probe.waitForConnected(200) || m_client.state() == QProcess::NotRunning;
             }, StartTimeoutMs),
             "the client's inspection probe did not answer");
    QVERIFY2(m_client.state() == QProcess::Running, "the client ended at start");
}

// The client is asked to quit through the probe first so it ends normally, then terminated and
// finally killed; the service gets terminate and then kill.
void ConnectFlow::cleanupTestCase()
{
    if (m_client.state() == QProcess::Running) {
        if (m_probe.state() == QLocalSocket::ConnectedState)
            request({{QStringLiteral("op"), QStringLiteral("quit")}});
        if (!m_client.waitForFinished(10000)) {
            m_client.terminate();
            if (!m_client.waitForFinished(5000))
                m_client.kill();
        }
    }
    if (m_service.state() == QProcess::Running) {
        m_service.terminate();
        if (!m_service.waitForFinished(5000))
            m_service.kill();
    }
    // Reaps both processes after kill, which does not wait on its own.
    m_client.waitForFinished(2000);
    m_service.waitForFinished(2000);
}

// Sends one compact JSON line and reads one reply line, waiting up to 10 s in 200 ms steps. If no
// line arrives, parsing the empty read gives an empty object, so callers see "found" and "visible"
// as false.
QJsonObject ConnectFlow::request(const QJsonObject& message)
{
    m_probe.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_probe.flush();
    QElapsedTimer timer;
    timer.start();
    while (!m_probe.canReadLine() && timer.elapsed() < 10000)
        m_probe.waitForReadyRead(200);
    return QJsonDocument::fromJson(m_probe.readLine()).object();
}

// An empty within reaches the probe as an empty string, which it treats as no scope and searches
// every window.
QJsonObject ConnectFlow::item(const QString& name, const QStringList& props, const QString& within)
{
    return request({{QStringLiteral("op"), QStringLiteral("item")}, {QStringLiteral("name"), name},
                    {QStringLiteral("within"), within}, {QStringLiteral("props"), QJsonArray::fromStringList(props)}});
}

// A missing object or property yields an invalid QVariant, so toInt gives 0, toBool false and
// toString an empty string.
QVariant ConnectFlow::prop(const QString& name, const QString& property, const QString& within)
{
    return item(name, {property}, within).value(QStringLiteral("props")).toObject().value(property).toVariant();
}

// A real X pointer click at the centre of the described item.
bool ConnectFlow::click(const QJsonObject& described)
{
    // The rect is in global screen coordinates, as the probe reports it; for [100, 200, 50, 20]
    // the click lands on (125, 210).
    const QJsonArray rect = described.value(QStringLiteral("rect")).toArray();
    // An item the probe reports as hidden, or one without a rect, is not clicked and the call
    // reports failure.
    if (!described.value(QStringLiteral("visible")).toBool() || rect.size() != 4)
        return false;
    const int x = qRound(rect.at(0).toDouble() + rect.at(2).toDouble() / 2);
    const int y = qRound(rect.at(1).toDouble() + rect.at(3).toDouble() / 2);
    const bool moved = QProcess::execute(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) == 0;
    QTest::qWait(150);      // let the hover settle, as a person's pointer would
    return moved && QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// To the bottom-right corner of the screen, off the window, so that nothing shows a hover look.
bool ConnectFlow::moveMouseAway()
{
    // On a 1280 x 1024 screen the pointer goes to (1279, 1023).
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(m_screen.width() - 1),
                                                         QString::number(m_screen.height() - 1)}) == 0;
}

// A real X key press and release, as a person's keyboard gives it to the focused window.
bool ConnectFlow::pressKey(const QString& key)
{
    // Key names are xdotool's, for example "Tab", "Return", "space" or "shift+Tab".
    const bool sent = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
    QTest::qWait(100);
    return sent;
}

// Finds the visible X window whose title is exactly CorvoVPN and hands it the keyboard. No match
// or more than one match fails, as does a failed focus call.
bool ConnectFlow::focusClientWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("^CorvoVPN$")});
    if (!search.waitForFinished(5000))
        return false;
    const QStringList windows = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (windows.size() != 1
        || QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows.first()}) != 0)
        return false;
    // Gives the client time to take in the focus change before the first key press.
    QTest::qWait(300);
    return true;
}

// Tab until the item named `name` holds the keyboard focus (the Tab chain has about ten stops).
bool ConnectFlow::tabTo(const QString& name)
{
    // Checks the focus before each press, so an item already focused costs no key; 20 presses is
    // twice the chain's length, and one more check follows the last press.
    for (int i = 0; i < 20; ++i) {
        if (prop(name, QStringLiteral("activeFocus")).toBool())
            return true;
        if (!pressKey(QStringLiteral("Tab")))
            return false;
    }
    return prop(name, QStringLiteral("activeFocus")).toBool();
}

// A failed check in this helper returns from the helper only; the test is still marked failed, but
// the caller goes on to its next step.
void ConnectFlow::screenshot(const QString& fileName)
{
    const QString dir = QStringLiteral(CORVO_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    // Grabs the whole window that shows MainScreen, not just that item.
    const QJsonObject reply = request({{QStringLiteral("op"), QStringLiteral("grab")},
                                       {QStringLiteral("name"), QStringLiteral("MainScreen")},
                                       {QStringLiteral("file"), dir + QLatin1Char('/') + fileName}});
    QVERIFY2(reply.value(QStringLiteral("ok")).toBool(), qPrintable(QStringLiteral("screenshot %1 not saved").arg(fileName)));
    qInfo("screenshot: %s/%s", qPrintable(dir), qPrintable(fileName));
}

QString ConnectFlow::logText() const
{
    // The log path lies under the private XDG_DATA_HOME set in initTestCase; a log that cannot be
    // opened reads as empty text.
    QFile file(m_dir.path() + QStringLiteral("/home/.local/share/Corvo Software/CorvoVPN/logs/corvo-app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The service acknowledges each command by echoing "ok: " followed by the command. Output is
// gathered in 100 ms steps until that line appears or StepTimeoutMs passes, and on a miss
// everything received is logged.
bool ConnectFlow::serviceCommand(const QString& line)
{
    // Ordering holds because each call waits for its acknowledgement before the test goes on to
    // check the interface.
    m_service.write(line.toUtf8() + '\n');
    const QByteArray expected = "ok: " + line.toUtf8();
    QByteArray replies;
    QElapsedTimer timer;
    timer.start();
    while (!replies.contains(expected) && timer.elapsed() < StepTimeoutMs) {
        m_service.waitForReadyRead(100);
        replies += m_service.readAllStandardOutput();
    }
    if (!replies.contains(expected))
        qWarning("service command \"%s\": %s", qPrintable(line), replies.constData());
    return replies.contains(expected);
}

void ConnectFlow::selectConnectAndDisconnect()
{
    // 1. The list arrives and the loading screen goes away; the rules pick US.
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("CountryList"), QStringLiteral("count")).toInt() > 0; },
                       StartTimeoutMs),
             "the location list never filled");
    QVERIFY2(waitUntil([this] { return !item(QStringLiteral("LoadingScreen")).value(QStringLiteral("visible")).toBool(); },
                       StepTimeoutMs),
             "the loading screen stayed");
    QCOMPARE(prop(QStringLiteral("CountryList"), QStringLiteral("selectedCountryIso")).toString(), QStringLiteral("US"));
    QCOMPARE(prop(QStringLiteral("ActiveCountryLabel"), QStringLiteral("activeCountryISO")).toString(), QStringLiteral("US"));
    QCOMPARE(prop(QStringLiteral("StatusText"), QStringLiteral("text")).toString(), QStringLiteral("Disconnected"));

    // Idle: nothing animates, so the window draws no frames.
    QVERIFY(moveMouseAway());
    // The probe starts counting a window's frames only the first time it is asked about that
    // window, so this first request does nothing but start the counter.
    const QJsonObject framesRequest {{QStringLiteral("op"), QStringLiteral("frames")}, {QStringLiteral("name"), QStringLiteral("MainScreen")}};
    request(framesRequest);
    // The pause lets frames still in flight from the earlier hover and loading screen land before
    // the baseline is read.
    QTest::qWait(1000);
    const int framesBefore = request(framesRequest).value(QStringLiteral("frames")).toInt();
    QTest::qWait(2000);
    // Any frame drawn in these 2 s of idle time makes the counts differ and fails the test.
    QCOMPARE(request(framesRequest).value(QStringLiteral("frames")).toInt(), framesBefore);

    // 2. The user picks Germany with a click on its row.
    const QString chosen = QStringLiteral("DE");
    const QString row = QStringLiteral("CountryRow_") + chosen;
    // The probe's rect and visibility decide the click; a row scrolled out of view or not created
    // gives false.
    QVERIFY2(click(item(row)), "the row of DE is not on screen");
    QVERIFY(waitUntil([&] { return prop(QStringLiteral("CountryList"), QStringLiteral("selectedCountryIso")).toString() == chosen; },
                      StepTimeoutMs));
    QCOMPARE(prop(QStringLiteral("ActiveCountryLabel"), QStringLiteral("activeCountryISO")).toString(), chosen);
    // Moves the pointer off the row so the picture shows no hover look.
    QVERIFY(moveMouseAway());
    QTest::qWait(300);
    screenshot(QStringLiteral("e2e-main-disconnected.png"));

    // 3. Connect: the panel shows "Connected", the assigned address and a running time.
    QVERIFY2(click(item(QStringLiteral("ConnectButton"))), "the connect button is not on screen");
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("ConnectionMenu"), QStringLiteral("connectionState")).toInt() == 2; },
                       StepTimeoutMs),
             "the panel never showed the connected state");
    const QJsonObject connectedText = item(QStringLiteral("ConnectedText"), {QStringLiteral("text")});
    QCOMPARE(connectedText.value(QStringLiteral("props")).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Connected"));
    const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    QVERIFY2(waitUntil([&] { return ipv4.match(prop(QStringLiteral("AssignedIpText"), QStringLiteral("text")).toString()).hasMatch(); },
                       StepTimeoutMs),
             "no assigned IP address shown");
    // The time must read hh:mm:ss, and the wait that follows proves it changes while connected.
    const QString firstTime = prop(QStringLiteral("ElapsedText"), QStringLiteral("text")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(firstTime).hasMatch(), qPrintable(firstTime));
    QVERIFY2(waitUntil([&] { return prop(QStringLiteral("ElapsedText"), QStringLiteral("text")).toString() != firstTime; },
                       StepTimeoutMs),
             "the connection time does not run");

    // The list marks the location the connection belongs to; the tray offers to disconnect.
    const QJsonObject badge = item(QStringLiteral("ActiveBadge"), {}, row);
    QVERIFY2(badge.value(QStringLiteral("found")).toBool() && badge.value(QStringLiteral("visible")).toBool(),
             "no ACTIVE badge on the connected location");
    // An absent badge also reads as not visible, so this holds whether the US row hides its badge
    // or has none.
    QVERIFY(!item(QStringLiteral("ActiveBadge"), {}, QStringLiteral("CountryRow_US")).value(QStringLiteral("visible")).toBool());
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("Tray"), QStringLiteral("canDisconnectVpn")).toBool(); }, StepTimeoutMs),
             "the tray does not offer to disconnect");

    // Let the panel's spring settle before the picture.
    QVERIFY(moveMouseAway());
    // The panel's spring counts as settled once ConnectedView is exactly as wide as
    // ConnectionMenu.
    QVERIFY(waitUntil([this] {
        return qFuzzyCompare(prop(QStringLiteral("ConnectedView"), QStringLiteral("width")).toDouble(),
                             prop(QStringLiteral("ConnectionMenu"), QStringLiteral("width")).toDouble());
    }, StepTimeoutMs));
    QVERIFY(item(QStringLiteral("ConnectedText")).value(QStringLiteral("visible")).toBool());
    // The probe multiplies opacity along the parent chain, so 0 means StatusText or one of its
    // ancestors has faded out fully.
    QCOMPARE(item(QStringLiteral("StatusText")).value(QStringLiteral("opacity")).toDouble(), 0.0);
    // Further wait so that the remaining animations finish before the picture.
    QTest::qWait(2500);
    screenshot(QStringLiteral("e2e-main-connected.png"));

    // 4. Disconnect with the same button.
    QVERIFY2(click(item(QStringLiteral("ConnectButton"))), "the connect button is not on screen");
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("StatusText"), QStringLiteral("text")).toString() == QLatin1String("Disconnected"); },
                       StepTimeoutMs),
             "the panel never showed \"Disconnected\" again");
    QCOMPARE(prop(QStringLiteral("ConnectionMenu"), QStringLiteral("connectionState")).toInt(), 0);
    // The tray updates separately from the panel, so it gets its own wait.
    QVERIFY(waitUntil([this] { return !prop(QStringLiteral("Tray"), QStringLiteral("canDisconnectVpn")).toBool(); }, StepTimeoutMs));
    QCOMPARE(prop(QStringLiteral("CountryList"), QStringLiteral("selectedCountryIso")).toString(), chosen);

    // The selection rules wrote their records through their own category.
    const QString log = logText();
    QVERIFY2(log.contains(QStringLiteral("ListModelTools::onModelChanged")), "no selection records in the client's log");
    QVERIFY(!log.contains(QStringLiteral("without a valid name")));
}

// One connection made and ended from the keyboard alone: Tab to the list, arrows to a location, Enter to
// pick it, Tab to the connect button, Enter to connect and again to disconnect. The pointer stays away.
void ConnectFlow::keyboardOnlyConnection()
{
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("CountryList"), QStringLiteral("count")).toInt() > 0; },
                       StartTimeoutMs),
             "the location list never filled");
    // The pointer is moved away so that no hover influences focus or appearance during the
    // keyboard steps.
    QVERIFY(moveMouseAway());
    // The window takes the keyboard as a window manager gives it to a new window (Xvfb runs without one).
    QVERIFY2(focusClientWindow(), "the client's window could not be given the keyboard");

    QVERIFY2(tabTo(QStringLiteral("CountryList")), "Tab never reached the location list");
    const QString chosen = QStringLiteral("NL");
    // currentIso follows the keyboard highlight, whereas selectedCountryIso changes only on
    // Return; up to 60 Down presses are sent, stopping as soon as NL is highlighted.
    for (int i = 0; i < 60 && prop(QStringLiteral("CountryList"), QStringLiteral("currentIso")).toString() != chosen; ++i)
        QVERIFY(pressKey(QStringLiteral("Down")));
    QCOMPARE(prop(QStringLiteral("CountryList"), QStringLiteral("currentIso")).toString(), chosen);
    QVERIFY(pressKey(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return prop(QStringLiteral("CountryList"), QStringLiteral("selectedCountryIso")).toString() == chosen; },
                      StepTimeoutMs));

    QVERIFY2(tabTo(QStringLiteral("ConnectButton")), "Tab never reached the connect button");
    screenshot(QStringLiteral("e2e-keyboard-connect-focus.png"));
    QVERIFY(pressKey(QStringLiteral("Return")));
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("ConnectionMenu"), QStringLiteral("connectionState")).toInt() == 2; },
                       StepTimeoutMs),
             "Enter on the connect button did not connect");
    // Waits for the badge under the NL row, which proves the connection belongs to the location
    // picked with the keyboard.
    QVERIFY(waitUntil([&] {
        return item(QStringLiteral("ActiveBadge"), {}, QStringLiteral("CountryRow_") + chosen).value(QStringLiteral("visible")).toBool();
    }, StepTimeoutMs));

    // Focus must still be on the button after connecting, otherwise Space would go elsewhere.
    QVERIFY2(prop(QStringLiteral("ConnectButton"), QStringLiteral("activeFocus")).toBool(), "the button lost the focus");
    // Space, not Return, so both activation keys of the button are covered.
    QVERIFY(pressKey(QStringLiteral("space")));
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("StatusText"), QStringLiteral("text")).toString() == QLatin1String("Disconnected"); },
                       StepTimeoutMs),
             "Space on the connect button did not disconnect");

    // An open popup keeps Tab and Shift+Tab (Backtab from X) to itself.
    QVERIFY2(tabTo(QStringLiteral("OptionsButton")), "Tab never reached the options button");
    QVERIFY(pressKey(QStringLiteral("Return")));
    // After this second Return the About popup must hold the focus; the wait below checks that.
    QVERIFY(pressKey(QStringLiteral("Return")));
    const auto popupHasFocus = [this] { return prop(QStringLiteral("PopupContainer"), QStringLiteral("activeFocus")).toBool(); };
    QVERIFY2(waitUntil(popupHasFocus, StepTimeoutMs), "the About popup did not open with the keyboard");
    // Focus is checked after every single press, so one press that escapes the popup fails at
    // once.
    for (const char* key : {"Tab", "Tab", "shift+Tab", "shift+Tab", "shift+Tab"}) {
        QVERIFY(pressKey(QLatin1String(key)));
        QVERIFY2(popupHasFocus(), qPrintable(QStringLiteral("%1 left the popup").arg(QLatin1String(key))));
    }
    QVERIFY(pressKey(QStringLiteral("Escape")));
    // A closed popup must be gone from the object tree, not merely hidden: the probe must no
    // longer find it.
    QVERIFY2(waitUntil([this] { return !item(QStringLiteral("PopupContainer")).value(QStringLiteral("found")).toBool(); }, StepTimeoutMs),
             "Escape did not close the popup");
}

// What the service does on its own reaches the interface: the user's own address while disconnected,
// readiness taken back and given again, a connection lost and restored or lost for good, an error the
// user did not cause, and a list replaced under the view.
void ConnectFlow::statesTheServiceDrives()
{
    // An item that is not found reads as not visible.
    const auto visible = [this](const QString& name) { return item(name).value(QStringLiteral("visible")).toBool(); };
    // Each status check waits up to StepTimeoutMs for the text to match.
    const auto statusIs = [this](const char* text) {
        return waitUntil([&] { return prop(QStringLiteral("StatusText"), QStringLiteral("text")).toString() == QLatin1String(text); },
                         StepTimeoutMs);
    };

    // Disconnected: the panel shows the user's own address and its country's flag.
    QVERIFY2(waitUntil([this] { return prop(QStringLiteral("HostIpText"), QStringLiteral("text")).toString() == QLatin1String("198.51.100.200"); },
                       StepTimeoutMs),
             "the disconnected panel does not show the user's address");
    QCOMPARE(prop(QStringLiteral("HostFlag"), QStringLiteral("iso")).toString(), QStringLiteral("NL"));
    QVERIFY(moveMouseAway());
    QTest::qWait(500);
    screenshot(QStringLiteral("e2e-main-disconnected-address.png"));

    // Readiness taken back while the client stays connected: the loading screen, then the main screen.
    QVERIFY(serviceCommand(QStringLiteral("ready off")));
    QVERIFY2(waitUntil([&] { return visible(QStringLiteral("LoadingScreen")); }, StepTimeoutMs),
             "the loading screen did not come back when the service stopped being ready");
    QTest::qWait(300);
    screenshot(QStringLiteral("e2e-loading-not-ready.png"));
    QVERIFY(serviceCommand(QStringLiteral("ready on")));
    QVERIFY2(waitUntil([&] { return !visible(QStringLiteral("LoadingScreen")); }, StepTimeoutMs),
             "the loading screen stayed after the service was ready again");
    // The list must be filled again before the later steps pick locations from it.
    QVERIFY(waitUntil([this] { return prop(QStringLiteral("CountryList"), QStringLiteral("count")).toInt() > 0; }, StepTimeoutMs));

    // Connected, then the connection is lost and restored, then lost for good.
    QVERIFY(serviceCommand(QStringLiteral("connect FR")));
    QVERIFY(waitUntil([this] { return prop(QStringLiteral("ConnectionMenu"), QStringLiteral("connectionState")).toInt() == 2; },
                      StepTimeoutMs));
    QCOMPARE(prop(QStringLiteral("ActiveCountryLabel"), QStringLiteral("activeCountryISO")).toString(), QStringLiteral("FR"));
    // A restored connection must show "Reconnecting..." before the panel returns to the connected
    // state.
    QVERIFY(serviceCommand(QStringLiteral("reconnect")));
    QVERIFY2(statusIs("Reconnecting..."), "no \"Reconnecting...\" while the connection comes back");
    QVERIFY(waitUntil([this] { return prop(QStringLiteral("ConnectionMenu"), QStringLiteral("connectionState")).toInt() == 2; },
                      StepTimeoutMs));
    // A dropped connection must bring back "Disconnected" and withdraw the tray's disconnect
    // entry.
    QVERIFY(serviceCommand(QStringLiteral("drop")));
    QVERIFY2(statusIs("Disconnected"), "a dropped connection did not show \"Disconnected\"");
    QVERIFY(waitUntil([this] { return !prop(QStringLiteral("Tray"), QStringLiteral("canDisconnectVpn")).toBool(); }, StepTimeoutMs));

    // An error the user did not cause covers the window with the loading screen until it clears.
    QVERIFY(serviceCommand(QStringLiteral("error LocationsListOutdated")));
    QVERIFY(waitUntil([&] { return visible(QStringLiteral("LoadingScreen")); }, StepTimeoutMs));
    QVERIFY(serviceCommand(QStringLiteral("error NoError")));
    QVERIFY(waitUntil([&] { return !visible(QStringLiteral("LoadingScreen")); }, StepTimeoutMs));

    // The list replaced and reset under the view: rows come back whole, without QML warnings.
    QVERIFY(serviceCommand(QStringLiteral("replace JP US DE")));
    QVERIFY(waitUntil([this] { return prop(QStringLiteral("CountryList"), QStringLiteral("count")).toInt() == 3; }, StepTimeoutMs));
    QVERIFY(serviceCommand(QStringLiteral("replace all")));
    QVERIFY(serviceCommand(QStringLiteral("reset")));
    // After the full list and a reset, at least 40 rows must be back, including GB, and some
    // location must stay selected.
    QVERIFY(waitUntil([this] { return prop(QStringLiteral("CountryList"), QStringLiteral("count")).toInt() >= 40; }, StepTimeoutMs));
    QVERIFY(waitUntil([this] { return item(QStringLiteral("CountryRow_GB")).value(QStringLiteral("found")).toBool(); }, StepTimeoutMs));
    QVERIFY(!prop(QStringLiteral("CountryList"), QStringLiteral("selectedCountryIso")).toString().isEmpty());
    const QString log = logText();
    // The log is checked for the QML warning a reset could cause and for a failed target location.
    QVERIFY2(!log.contains(QStringLiteral("Unable to assign [undefined]")), "QML warnings on a list reset");
    QVERIFY(!log.contains(QStringLiteral("Failed to set target location!")));
}

// The test process itself needs no GUI: it watches the client through the probe and drives X
// through xdotool.
QTEST_GUILESS_MAIN(ConnectFlow)

#include "tst_ConnectFlow.moc"
