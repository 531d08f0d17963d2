import QtQuick 2.15
import QtTest 1.15
import CorvoTest 1.0
import UtilsQt 1.0
import corvo 1.0
import components 1.0

TestCase {
    id: testCase
    name: "Main"
    when: windowShown
    visible: true

    property var mainComponent: Qt.createComponent("qrc:/Main.qml")

    // The display has no tray of its own.
    FakeTrayHost { id: trayHost }
    property int quits: 0

    function createMain(properties) {
        compare(mainComponent.status, Component.Ready, mainComponent.errorString())
        const props = Object.assign({ "quitAction": function() { ++testCase.quits } }, properties || {})
        const main = createTemporaryObject(mainComponent, testCase, props)
        verify(main)
        return main
    }

    function init() {
        BackendInterface.reset()
        QmlUtils.environment = {}
        TestSupport.setTrayMinimizedSet(false)
        TestSupport.clearSettings()
        quits = 0
        verify(trayHost.start(), "no stand-in tray")
    }

    function closeButton(main) {
        return findChild(main.topBar, "CloseButton")
    }

    function test_window() {
        const main = createMain()
        verify(main.visible)
        compare(main.width, 800)
        compare(main.height, 600)
        compare(main.minimumWidth, 800)
        compare(main.maximumWidth, 800)
        compare(main.minimumHeight, 600)
        compare(main.maximumHeight, 600)
        verify(main.flags & Qt.FramelessWindowHint)
        compare(main.screenState, "MAIN_SCREEN")
        verify(main.mainScreen.visible)
        compare(main.homeScreen, null, "the home screen was made before it was shown")
        main.goToHomeScreen()
        verify(!main.mainScreen.visible)
        verify(main.homeScreen.visible)
        const home = main.homeScreen
        main.goToMainScreen()
        verify(main.mainScreen.visible)
        verify(!home.visible)
        main.goToHomeScreen()
        compare(main.homeScreen, home, "the home screen was made again")
    }

    function test_immediateClose_data() {
        const quitting = ["true", "TRUE", "True", "y", "Y", "yes", "YES", "yEs", "1"]
        const hiding = ["on", "0", "no", "false", "", undefined]
        const rows = []
        for (const v of quitting)
            rows.push({ tag: "initialised, value " + v, value: v, initialized: true, quit: true })
        for (const v of hiding)
            rows.push({ tag: "initialised, value " + (v === undefined ? "unset" : "'" + v + "'"), value: v, initialized: true, quit: false })
        for (const v of ["on", undefined, "true"])
            rows.push({ tag: "not initialised, value " + (v === undefined ? "unset" : v), value: v, initialized: false, quit: true })
        return rows
    }

    function test_immediateClose(data) {
        if (data.value !== undefined)
            QmlUtils.environment = { "CRV_IMMEDIATE_CLOSE": data.value }
        BackendInterface.isInitialized = data.initialized
        const main = createMain()
        compare(main.immediateClose, data.quit)
        mouseClick(closeButton(main))
        compare(quits, data.quit ? 1 : 0)
        compare(main.visible, data.quit, "the window should hide exactly when it does not quit")
        if (!data.quit)
            compare(main.tray.lastBalloonMessage, "The application is still running in background")
    }

    function test_closeQuitsWhileBackendGoesAway() {
        const main = createMain()
        verify(!main.immediateClose)
        BackendInterface.isInitialized = false
        verify(main.immediateClose)
    }

    function test_startedTrayMinimized() {
        TestSupport.setTrayMinimizedSet(true)
        const main = createMain()
        verify(!main.visible)
        tryCompare(main.tray, "lastBalloonMessage", "The application started in background", 5000)
        verify(TestSupport.isBalloonShown("The application started in background"), "no balloon on the screen")
        // Qt.labs.settings writes with a short delay.
        tryVerify(function() { return String(TestSupport.settingsValue("tray-settings/isTrayAutostartMsgShown")) === "true" },
                  5000, "the flag was not stored")
    }

    function test_topBarWorksOverLoadingScreenButNotUnderPopup() {
        BackendInterface.isInitialized = false
        const main = createMain()
        verify(main.loadingScreen.visible)
        mouseClick(closeButton(main))
        compare(quits, 1, "close did not work over the loading screen")

        main.mainScreen.aboutPopup.show()
        verify(main.popupView.isShown)
        mouseClick(closeButton(main))
        compare(quits, 1, "close reacted under a popup")
    }

    function test_loadingFollowsBackendState_data() {
        return [
            { tag: "initialised", initialized: true, code: 0, user: true, loading: false },
            { tag: "not initialised", initialized: false, code: 0, user: true, loading: true },
            { tag: "location list outdated", initialized: true, code: 6, user: false, loading: true },
            { tag: "location missing", initialized: true, code: 5, user: false, loading: true },
            { tag: "user-caused error", initialized: true, code: 2, user: true, loading: false }
        ]
    }

    function test_loadingFollowsBackendState(data) {
        BackendInterface.isInitialized = data.initialized
        BackendInterface.vpnStatus = BackendInterface.status({ "error": { "code": data.code, "isUserInitiated": data.user } })
        const main = createMain()
        compare(main.loadingScreen.loadingCondition, data.loading)
        if (data.loading) {
            wait(main.loadingScreen.minimumVisibleDurationMs + 300)
            verify(main.loadingScreen.visible)
        } else {
            tryCompare(main.loadingScreen, "visible", false, 5000)
        }
    }

    function test_trayRequests() {
        const main = createMain()
        main.tray.aboutRequested()
        compare(main.popupView.manager.activePopup.name, "MAIN_SCREEN_ABOUT_POPUP")
        main.popupView.closeAll()

        BackendInterface.targetLocation = "DE"
        main.tray.disconnectRequested()
        compare(BackendInterface.targetLocation, "")

        main.hide()
        main.tray.openAppRequested()
        verify(main.visible)

        main.tray.quitRequested()
        compare(quits, 1)
    }

    // The tray is told the state, the location (the target until the service locks one) and the address.
    function test_trayFollowsTheConnection_data() {
        return [
            { tag: "disconnected, no report", target: "", status: {}, tooltip: "CorvoVPN \u2014 Disconnected" },
            { tag: "disconnected, own address", target: "",
              status: { statusReady: true, statusIp: "203.0.113.7" }, tooltip: "CorvoVPN \u2014 Disconnected, 203.0.113.7" },
            { tag: "connecting, nothing locked yet", target: "DE",
              status: { state: VCT.State.Connecting }, tooltip: "CorvoVPN \u2014 Connecting to Germany" },
            { tag: "connected", target: "DE",
              status: { state: VCT.State.Connected, lockedLocation: "DE", statusReady: true, statusIp: "198.51.100.53" },
              tooltip: "CorvoVPN \u2014 Connected to Germany, 198.51.100.53" }
        ]
    }

    function test_trayFollowsTheConnection(data) {
        const main = createMain()
        BackendInterface.targetLocation = data.target
        BackendInterface.vpnStatus = BackendInterface.status(data.status)
        compare(main.tray.tooltip, data.tooltip)
    }

    function test_trayDisconnectFollowsState_data() {
        return [
            { tag: "disconnected", state: VCT.State.Disconnected, can: false },
            { tag: "connecting", state: VCT.State.Connecting, can: true },
            { tag: "connected", state: VCT.State.Connected, can: true },
            { tag: "disconnecting", state: VCT.State.Disconnecting, can: false },
            { tag: "reconnecting", state: VCT.State.Reconnecting, can: true }
        ]
    }

    function test_trayDisconnectFollowsState(data) {
        const main = createMain()
        BackendInterface.vpnStatus = BackendInterface.status({ "state": data.state })
        compare(main.tray.canDisconnectVpn, data.can)
    }

    // ---- pictures ----

    function near(actual, expected, tolerance, what) {
        const ok = Math.abs(actual.r - expected.r) * 255 <= tolerance
                && Math.abs(actual.g - expected.g) * 255 <= tolerance
                && Math.abs(actual.b - expected.b) * 255 <= tolerance
        verify(ok, what + ": got " + actual + ", expected " + expected)
    }

    function rgb(hex) {
        return Qt.rgba(parseInt(hex.substr(1, 2), 16) / 255, parseInt(hex.substr(3, 2), 16) / 255,
                       parseInt(hex.substr(5, 2), 16) / 255, 1)
    }

    function blend(top, alpha, bottom) {
        return Qt.rgba(top.r * alpha + bottom.r * (1 - alpha), top.g * alpha + bottom.g * (1 - alpha),
                       top.b * alpha + bottom.b * (1 - alpha), 1)
    }

    function save(item, name) {
        const dir = TestSupport.screenshotDir()
        const image = grabImage(item)
        if (dir)
            image.save(dir + "/" + name + ".png")
        return image
    }

    function test_mainScreenColoursAndScreenshots() {
        const main = createMain()
        // Focus (and so the options menu) needs the window to be the active one, as a user's window is.
        main.requestActivate()
        tryCompare(main, "active", true, 5000)
        waitForRendering(main.contentItem)
        verify(main.loadingScreen.visible)
        save(main.contentItem, "loading-screen")

        tryCompare(main.loadingScreen, "visible", false, 5000)
        waitForRendering(main.contentItem)
        const shot = save(main.contentItem, "main-screen")

        const page = rgb("#1D1C21")
        const rightTop = rgb("#2F2F37")
        const outline = rgb("#757575")
        near(shot.pixel(30, 12), page, 2, "page colour above the backdrop")
        near(shot.pixel(560, 80), rightTop, 2, "top of the right half")
        near(shot.pixel(560, 20), rightTop, 2, "top of the right half, under the top bar row")
        near(shot.pixel(200, 0), blend(outline, 0x66 / 255, page), 4, "window outline over the page")
        // The divider is drawn over the first column of the right half, which keeps its full 400 px.
        near(shot.pixel(400, 80), blend(outline, 0.4, rightTop), 4, "divider between the halves")
        // The corners are cut round by the window mask (transparent, or the clear colour where the
        // display has no alpha channel): the page colour does not reach them.
        for (const corner of [[0, 0], [799, 0], [0, 599], [799, 599]]) {
            const c = shot.pixel(corner[0], corner[1])
            verify(c.a < 0.5 || Math.abs(c.r * 255 - 29) > 8 || Math.abs(c.b * 255 - 33) > 8,
                   "corner " + corner + " is not cut: " + c)
        }

        BackendInterface.vpnStatus = BackendInterface.status({
            "state": VCT.State.Connected, "lockedLocation": "DE", "statusReady": true, "statusIp": "203.0.113.7",
            "statusCountryIso2": "DE", "statusContinent": "Europe", "connectionDuration": "00:12:41" })
        wait(700)
        waitForRendering(main.contentItem)
        save(main.contentItem, "main-screen-connected")
        BackendInterface.vpnStatus = BackendInterface.status({})

        main.mainScreen.showSubmenu("CONFIG_MENU")
        const settings = main.mainScreen.stackView.currentItem
        settings.adminArea.collapsed = true
        tryVerify(function() { return !settings.adminArea.animationRunning })
        settings.serviceArea.collapsed = true
        // The outer area follows the inner one's growth with its own animation.
        tryVerify(function() { return !settings.serviceArea.animationRunning && !settings.adminArea.animationRunning })
        waitForRendering(main.contentItem)
        save(main.contentItem, "settings-unfolded")
        main.mainScreen.popAllMenus()

        mouseClick(main.mainScreen.optionsButton)
        verify(main.mainScreen.optionsList.visible, "focus: " + main.activeFocusItem)
        waitForRendering(main.contentItem)
        save(main.contentItem, "options-menu")
        main.mainScreen.forceActiveFocus()

        main.mainScreen.aboutPopup.show()
        waitForRendering(main.contentItem)
        save(main.contentItem, "about-popup")
        main.popupView.closeAll()

        main.goToHomeScreen()
        waitForRendering(main.contentItem)
        save(main.contentItem, "home-screen")

        findChild(main.homeScreen, "ContinueFreeLink")
        main.homeScreen.dataConsentPopup.show()
        waitForRendering(main.contentItem)
        save(main.contentItem, "data-consent-popup")
        main.popupView.closeAll()
        main.goToMainScreen()

        const menu = main.tray.contextMenuCreated()
        QmlUtils.cursor = Qt.point(700, 500)
        menu.showMenu()
        waitForRendering(menu.contentItem)
        const menuShot = save(menu.contentItem, "tray-menu")
        near(menuShot.pixel(120, 20), rgb("#2C2C2C"), 2, "tray menu background")
        menu.hideMenu()
    }
}
