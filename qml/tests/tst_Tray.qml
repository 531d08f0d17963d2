import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import CorvoTest 1.0
import UtilsQt 1.0
import corvo 1.0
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

    // The display has no tray of its own.
    FakeTrayHost { id: trayHost }

    function initTestCase() {
        verify(trayHost.start(), "no stand-in tray")
    }

    function createTray() {
        const tray = trayComponent.createObject(testCase)
        balloons.target = tray
        balloons.clear()
        return tray
    }

    function menuOf(tray) {
        compare(tray.contextMenu, null, "the menu window was created before it was needed")
        const menu = tray.contextMenuCreated()
        verify(menu, "no menu")
        compare(tray.contextMenu, menu)
        compare(tray.contextMenuCreated(), menu, "a second menu was created")
        return menu
    }

    function init() {
        TestSupport.clearSettings()
        verify(trayHost.start())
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
        tryVerify(function() { return tray.isInTray() }, 5000, "the icon found no tray")
        tray.notifyTrayMinimized(data.reason)
        tray.notifyTrayMinimized(data.reason)
        compare(balloons.count, 1)
        verify(TestSupport.isBalloonShown(data.message), "no balloon on the screen")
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

    // The menu takes the keyboard when it opens, so Escape or the focus going elsewhere (a click on
    // another window) closes it, on X11 as on Windows.
    function test_menuIsDismissed_data() {
        return [
            { tag: "Escape", escape: true },
            { tag: "another window takes the focus", escape: false }
        ]
    }

    function test_menuIsDismissed(data) {
        const tray = createTray()
        const menu = menuOf(tray)
        QmlUtils.cursor = Qt.point(600, 500)
        menu.showMenu()
        tryVerify(function() { return menu.active }, 5000, "the menu never took the focus")
        if (data.escape)
            keyClick(Qt.Key_Escape)
        else
            testCase.Window.window.requestActivate()
        tryVerify(function() { return !menu.visible }, 5000, "the menu stayed open")
        tray.destroy()
    }

    // Up and Down go round the entries that can be picked (a disabled one is passed over), Enter or Space
    // picks the current one, Escape closes the menu from an entry as well.
    function test_menuFromTheKeyboard_data() {
        return [
            { tag: "Down: first entry", canDisconnect: false, keys: [Qt.Key_Down], pick: Qt.Key_Return, picked: "openAppRequested" },
            { tag: "disabled entry passed over", canDisconnect: false, keys: [Qt.Key_Down, Qt.Key_Down], pick: Qt.Key_Return, picked: "aboutRequested" },
            { tag: "enabled entry stopped at", canDisconnect: true, keys: [Qt.Key_Down, Qt.Key_Down], pick: Qt.Key_Enter, picked: "disconnectRequested" },
            { tag: "Up: last entry", canDisconnect: false, keys: [Qt.Key_Up], pick: Qt.Key_Space, picked: "quitRequested" },
            { tag: "Down wraps to the first", canDisconnect: true, keys: [Qt.Key_Up, Qt.Key_Down], pick: Qt.Key_Return, picked: "openAppRequested" },
            { tag: "Up wraps to the last", canDisconnect: false, keys: [Qt.Key_Down, Qt.Key_Up], pick: Qt.Key_Return, picked: "quitRequested" },
            { tag: "Escape on an entry", canDisconnect: false, keys: [Qt.Key_Down, Qt.Key_Down], pick: Qt.Key_Escape, picked: "" }
        ]
    }

    function test_menuFromTheKeyboard(data) {
        const tray = createTray()
        tray.canDisconnectVpn = data.canDisconnect
        const menu = menuOf(tray)
        const emitted = []
        for (const name of ["openAppRequested", "disconnectRequested", "aboutRequested", "quitRequested"])
            tray[name].connect(function() { emitted.push(name) })
        QmlUtils.cursor = Qt.point(600, 500)
        menu.showMenu()
        // The window turns active a moment before its focus item is given the focus.
        tryVerify(function() { return menu.active && menu.activeFocusItem !== null }, 5000, "the menu never took the focus")
        for (const key of data.keys)
            keyClick(key)
        verify(menu.activeFocusItem && menu.activeFocusItem.focusRing.visible, "no ring on the current entry")
        const dir = TestSupport.screenshotDir()
        if (dir && data.picked) {
            waitForRendering(menu.contentItem)
            grabImage(menu.contentItem).save(dir + "/keyboard-focus-tray-" + data.picked + ".png")
        }
        keyClick(data.pick)
        compare(emitted, data.picked ? [data.picked] : [])
        tryVerify(function() { return !menu.visible }, 5000, "the menu stayed open")
        tray.destroy()
    }

    Image { id: iconProbe; width: 64; height: 64 }

    function test_iconAndTooltipFollowTheConnection_data() {
        const red = "#FF3363", gold = "#FFC24B", green = "#72E3AD"
        return [
            { tag: "disconnected", state: VCT.State.Disconnected, name: "", address: "203.0.113.7",
              icon: "Disconnected", badge: red, tooltip: "CorvoVPN \u2014 Disconnected, 203.0.113.7" },
            { tag: "disconnected, no address yet", state: VCT.State.Disconnected, name: "", address: "",
              icon: "Disconnected", badge: red, tooltip: "CorvoVPN \u2014 Disconnected" },
            { tag: "connecting", state: VCT.State.Connecting, name: "Poland", address: "",
              icon: "Connecting", badge: gold, tooltip: "CorvoVPN \u2014 Connecting to Poland" },
            { tag: "connected", state: VCT.State.Connected, name: "Poland", address: "198.51.100.53",
              icon: "Connected", badge: green, tooltip: "CorvoVPN \u2014 Connected to Poland, 198.51.100.53" },
            { tag: "reconnecting", state: VCT.State.Reconnecting, name: "Poland", address: "198.51.100.53",
              icon: "Connecting", badge: gold, tooltip: "CorvoVPN \u2014 Reconnecting to Poland, 198.51.100.53" },
            { tag: "disconnecting", state: VCT.State.Disconnecting, name: "Poland", address: "198.51.100.53",
              icon: "Disconnected", badge: red, tooltip: "CorvoVPN \u2014 Disconnecting, 198.51.100.53" }
        ]
    }

    function test_iconAndTooltipFollowTheConnection(data) {
        const tray = createTray()
        tray.locationName = data.name
        tray.publicAddress = data.address
        tray.vpnState = data.state
        compare(String(tray.iconSource), "qrc:/Tray-" + data.icon + ".png")
        compare(tray.tooltip, data.tooltip)

        // The three pictures exist and tell the states apart by the colour of their badge.
        iconProbe.source = tray.iconSource
        tryCompare(iconProbe, "status", Image.Ready)
        waitForRendering(iconProbe)
        const shot = grabImage(iconProbe)
        const badge = shot.pixel(48, 39)
        const hex = data.badge
        const expected = [1, 3, 5].map(function(i) { return parseInt(hex.substr(i, 2), 16) / 255 })
        verify(Math.abs(badge.r - expected[0]) < 0.05 && Math.abs(badge.g - expected[1]) < 0.05
               && Math.abs(badge.b - expected[2]) < 0.05, "badge colour " + badge + ", expected " + hex)
        tray.destroy()
    }

    // Each step sets the location the user wants, then the state the service reports.
    function test_messagesOnlyWhenTheConnectionChangesByItself_data() {
        const C = VCT.State
        return [
            { tag: "drops to reconnecting and comes back",
              steps: [["PL", C.Connecting], ["PL", C.Connected], ["PL", C.Reconnecting], ["PL", C.Connected]],
              messages: ["The connection to Poland was lost. Reconnecting...", "Connected to Poland again."] },
            { tag: "drops to disconnected, the service brings it back",
              steps: [["PL", C.Connected], ["PL", C.Disconnected], ["PL", C.Connecting], ["PL", C.Connected]],
              messages: ["The connection to Poland was lost.", "Connected to Poland again."] },
            { tag: "drops, then the user disconnects",
              steps: [["PL", C.Connected], ["PL", C.Reconnecting], ["", C.Reconnecting], ["", C.Disconnecting], ["", C.Disconnected]],
              messages: ["The connection to Poland was lost. Reconnecting..."] },
            { tag: "drops, then the user picks another location",
              steps: [["PL", C.Connected], ["PL", C.Disconnected], ["DE", C.Connecting], ["DE", C.Connected]],
              messages: ["The connection to Poland was lost."] },
            { tag: "user connects and disconnects",
              steps: [["PL", C.Connecting], ["PL", C.Connected], ["", C.Connected], ["", C.Disconnecting], ["", C.Disconnected]],
              messages: [] },
            { tag: "user disconnects, the service skips disconnecting",
              steps: [["PL", C.Connected], ["", C.Connected], ["", C.Disconnected]],
              messages: [] },
            { tag: "user switches location while connected",
              steps: [["PL", C.Connected], ["DE", C.Connected], ["DE", C.Reconnecting], ["DE", C.Connected]],
              messages: [] }
        ]
    }

    function test_messagesOnlyWhenTheConnectionChangesByItself(data) {
        const names = { "PL": "Poland", "DE": "Germany", "": "" }
        const tray = createTray()
        for (const step of data.steps) {
            tray.targetLocation = step[0]
            if (step[0])
                tray.locationName = names[step[0]]
            tray.vpnState = step[1]
        }
        const shown = []
        for (let i = 0; i < balloons.count; ++i) {
            compare(balloons.signalArguments[i][0], Qt.application.name)
            shown.push(balloons.signalArguments[i][1])
        }
        compare(shown, data.messages)
        // Not the one-time start-up and close messages: those stay unused.
        tray.notifyTrayMinimized(CTray.ByWindowClose)
        compare(balloons.count, data.messages.length + 1)
        tray.destroy()
    }

    // Without a tray (a start with the session, before the panel) the one-time message waits, and only
    // counts as shown once the tray is there and has it; news of a drop is not kept for later.
    function test_messagesWaitForATray() {
        trayHost.stop()
        const tray = createTray()
        tryVerify(function() { return !tray.isInTray() }, 5000, "the stand-in tray is still there")
        tray.notifyTrayMinimized(CTray.ByAppStartup)
        tray.targetLocation = "PL"
        tray.locationName = "Poland"
        tray.vpnState = VCT.State.Connected
        tray.vpnState = VCT.State.Reconnecting
        wait(1500)
        compare(balloons.count, 0)
        verify(String(TestSupport.settingsValue("tray-settings/isTrayAutostartMsgShown")) !== "true", "recorded as shown")

        verify(trayHost.start())
        tryCompare(balloons, "count", 1, 5000)
        compare(balloons.signalArguments[0][1], "The application started in background")
        verify(TestSupport.isBalloonShown("The application started in background"), "no balloon on the screen")
        tryVerify(function() { return String(TestSupport.settingsValue("tray-settings/isTrayAutostartMsgShown")) === "true" },
                  5000, "the flag was not stored")
        wait(1500)
        compare(balloons.count, 1)
        tray.destroy()
    }
}
