import QtQuick 2.15
import QtTest 1.15
import CorvoTest 1.0
import UtilsQt 1.0
import corvo 1.0

// The window's pictures in its main states against the pictures kept under reference/: cheaper ways of
// drawing (images decoded at their drawn size, cached layers, cropped blurs) must not change the look.
// After an intended change of the look, rewrite them with CORVO_UPDATE_REFERENCE_PICTURES=1 and review.
TestCase {
    id: testCase
    name: "Pictures"
    when: windowShown
    visible: true

    // Per channel, out of 255: rendering the same scene another way moves colours by a step or two.
    readonly property int tolerance: 8

    property var mainComponent: Qt.createComponent("qrc:/Main.qml")

    function init() {
        BackendInterface.reset()
        QmlUtils.environment = {}
        TestSupport.setTrayMinimizedSet(false)
        TestSupport.clearSettings()
    }

    function createMain() {
        compare(mainComponent.status, Component.Ready, mainComponent.errorString())
        const main = createTemporaryObject(mainComponent, testCase, { "quitAction": function() {} })
        verify(main)
        // Focus (and so the options menu) needs the window to be the active one, as a user's window is.
        main.requestActivate()
        tryCompare(main, "active", true, 5000)
        tryCompare(main.loadingScreen, "visible", false, 5000)
        return main
    }

    // The pointer rests on the logo, where nothing shows a hover look (wherever the X pointer happens to be).
    function settle(main, ms) {
        mouseMove(main.contentItem, 200, 48)
        wait(ms)
        waitForRendering(main.contentItem)
    }

    // A loaded machine may still be finishing a transition after the settling time: the picture gets a few
    // seconds to come right, and a lasting difference fails as before.
    function matches(main, name) {
        let difference = ""
        tryVerify(function() {
            difference = TestSupport.differenceFromReference(main, name, testCase.tolerance)
            return difference === ""
        }, 5000, name)
        verify(difference === "", name + ": " + difference)
    }

    function connectedStatus() {
        return BackendInterface.status({
            "state": VCT.State.Connected, "lockedLocation": "DE", "statusReady": true, "statusIp": "203.0.113.7",
            "statusCountryIso2": "DE", "statusContinent": "Europe", "connectionDuration": "00:12:41" })
    }

    // Start-up: the service not reached yet. The dots are set once they have stopped moving.
    function test_loadingScreen() {
        BackendInterface.isInitialized = false
        compare(mainComponent.status, Component.Ready, mainComponent.errorString())
        const main = createTemporaryObject(mainComponent, testCase, { "quitAction": function() {} })
        verify(main)
        verify(main.loadingScreen.visible)
        const dots = findChild(main.loadingScreen, "LoadingDots")
        wait(main.loadingScreen.minimumVisibleDurationMs + 200)
        dots.text = " ..."
        settle(main, 100)
        matches(main, "loading")
    }

    function test_mainScreen() {
        const main = createMain()
        settle(main, 300)
        matches(main, "main-disconnected")

        BackendInterface.vpnStatus = connectedStatus()
        // The 600 ms transition and the connection panel's springs.
        tryCompare(main.mainScreen.background, "animationState", "CONNECTED")
        settle(main, 1500)
        matches(main, "main-connected")

        // Back: the list now shows the location used last, the backdrop is the disconnected one again.
        BackendInterface.vpnStatus = BackendInterface.status({})
        tryCompare(main.mainScreen.background, "animationState", "DISCONNECTED")
        settle(main, 1500)
        matches(main, "main-disconnected-again")
    }

    function test_menusAndScreens() {
        const main = createMain()
        mouseClick(main.mainScreen.optionsButton)
        verify(main.mainScreen.optionsList.visible)
        settle(main, 300)
        matches(main, "options-menu")
        main.mainScreen.forceActiveFocus()

        main.mainScreen.showSubmenu("CONFIG_MENU")
        settle(main, 300)
        matches(main, "settings")
        main.mainScreen.popAllMenus()

        main.mainScreen.aboutPopup.show()
        settle(main, 300)
        matches(main, "about-popup")
        main.popupView.closeAll()

        main.goToHomeScreen()
        settle(main, 300)
        matches(main, "home-screen")
    }
}
