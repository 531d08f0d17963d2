import QtQuick 2.15
import QtTest 1.15
import CorvoTest 1.0
import UtilsQt 1.0
import components 1.0

TestCase {
    id: testCase
    name: "Tray"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: trayComponent
        CTray {}
    }

    SignalSpy { id: balloons; signalName: "balloonShown" }

    function createTray() {
        const tray = trayComponent.createObject(testCase)
        balloons.target = tray
        balloons.clear()
        return tray
    }

    function menuOf(tray) {
        tryVerify(function() { return tray.contextMenu !== null }, 5000, "the menu was never created")
        return tray.contextMenu
    }

    function init() {
        TestSupport.clearSettings()
    }

    function test_balloonsAppearOncePerProfile_data() {
        return [
            { tag: "window close", reason: CTray.ByWindowClose, other: CTray.ByAppStartup,
              key: "isTrayMinimizedMsgShown", message: "The application is still running in background" },
            { tag: "app start-up", reason: CTray.ByAppStartup, other: CTray.ByWindowClose,
              key: "isTrayAutostartMsgShown", message: "The application started in background" }
        ]
    }

    function test_balloonsAppearOncePerProfile(data) {
        let tray = createTray()
        tray.notifyTrayMinimized(data.reason)
        tray.notifyTrayMinimized(data.reason)
        compare(balloons.count, 1)
        compare(balloons.signalArguments[0][1], data.message)
        compare(balloons.signalArguments[0][0], Qt.application.name)
        tray.destroy()
        wait(0)

        // Stored in the profile, so a new run stays quiet for this reason...
        compare(String(TestSupport.settingsValue("tray-settings/" + data.key)), "true")
        tray = createTray()
        tray.notifyTrayMinimized(data.reason)
        compare(balloons.count, 0, "the balloon came back after a restart")

        // ...but the other reason still has its own first balloon.
        tray.notifyTrayMinimized(data.other)
        compare(balloons.count, 1)
        tray.destroy()
        wait(0)
    }

    function test_menuStaysOnScreenNearTopLeftCorner_data() {
        return [
            { tag: "top-left corner", cursor: Qt.point(10, 20), x: 0, y: 0 },
            { tag: "left edge", cursor: Qt.point(100, 700), x: 0, y: -1 },
            { tag: "top edge", cursor: Qt.point(900, 30), x: 900 - 238, y: 0 },
            { tag: "anywhere else", cursor: Qt.point(1000, 700), x: 1000 - 238, y: -1 }
        ]
    }

    function test_menuStaysOnScreenNearTopLeftCorner(data) {
        const tray = createTray()
        const menu = menuOf(tray)
        QmlUtils.cursor = data.cursor
        menu.showMenu()
        verify(menu.visible)
        compare(menu.width, 238)
        compare(menu.x, data.x)
        compare(menu.y, data.y >= 0 ? data.y : data.cursor.y - menu.height)
        verify(menu.height > 0)
        menu.hideMenu()
        tray.destroy()
    }

    function test_menuEntries_data() {
        return [
            { tag: "disconnect disabled", entry: "TrayDisconnect", canDisconnect: false, signal: "disconnectRequested", emitted: 0, hides: false },
            { tag: "disconnect enabled", entry: "TrayDisconnect", canDisconnect: true, signal: "disconnectRequested", emitted: 1, hides: true },
            { tag: "open app", entry: "TrayOpenApp", canDisconnect: false, signal: "openAppRequested", emitted: 1, hides: true },
            { tag: "about", entry: "TrayAbout", canDisconnect: false, signal: "aboutRequested", emitted: 1, hides: true },
            { tag: "quit", entry: "TrayQuit", canDisconnect: false, signal: "quitRequested", emitted: 1, hides: true }
        ]
    }

    function test_menuEntries(data) {
        const tray = createTray()
        tray.canDisconnectVpn = data.canDisconnect
        const menu = menuOf(tray)
        let emitted = 0
        tray[data.signal].connect(function() { ++emitted })
        QmlUtils.cursor = Qt.point(600, 500)
        menu.showMenu()
        waitForRendering(menu.contentItem)
        const entry = findChild(menu.contentItem, data.entry)
        verify(entry, data.entry)
        compare(entry.enabled, data.entry !== "TrayDisconnect" || data.canDisconnect)
        mouseClick(entry)
        compare(emitted, data.emitted)
        compare(menu.visible, !data.hides)
        menu.hideMenu()
        tray.destroy()
    }

    function test_quitHidesMenuBeforeQuitting() {
        const tray = createTray()
        const menu = menuOf(tray)
        let visibleAtQuit = null
        tray.quitRequested.connect(function() { visibleAtQuit = menu.visible })
        menu.showMenu()
        mouseClick(findChild(menu.contentItem, "TrayQuit"))
        compare(visibleAtQuit, false)
        tray.destroy()
    }
}
