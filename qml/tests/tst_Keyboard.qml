import QtQuick 2.15
import QtTest 1.15
import CorvoTest 1.0
import UtilsQt 1.0
import corvo 1.0
import components 1.0

// The window used from the keyboard only, and read by assistive technology.
TestCase {
    id: testCase
    name: "Keyboard"
    when: windowShown
    visible: true

    property var mainComponent: Qt.createComponent("qrc:/Main.qml")
    property var main: null

    function init() {
        BackendInterface.reset()
        QmlUtils.environment = {}
        TestSupport.setTrayMinimizedSet(false)
        TestSupport.clearSettings()
        compare(mainComponent.status, Component.Ready, mainComponent.errorString())
        main = createTemporaryObject(mainComponent, testCase, { "quitAction": function() {} })
        verify(main)
        main.requestActivate()
        tryVerify(function() { return main.active }, 5000, "the window never became active")
        tryVerify(function() { return !main.loadingScreen.visible }, 5000, "the loading screen stayed")
        waitForRendering(main.contentItem)
    }

    function item(name) {
        const found = findChild(main.contentItem, name)
        verify(found, name)
        return found
    }

    function focusedName() {
        const focused = main.activeFocusItem
        return focused ? focused.objectName : ""
    }

    function saveShot(name) {
        const dir = TestSupport.screenshotDir()
        if (!dir)
            return
        waitForRendering(main.contentItem)
        grabImage(main.contentItem).save(dir + "/" + name + ".png")
    }

    function tab(times, backwards) {
        for (let i = 0; i < (times || 1); ++i)
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
    }

    // Tab visits every control of the main screen once, in the order of the screen, and wraps;
    // Shift+Tab goes the same way back.
    function test_tabWalksEveryControl() {
        // The list passes the focus on to its current row.
        const expected = ["ConnectButton", "OptionsButton", "SearchFieldInput", "RecentTab", "AllTab",
                          "CountryRow_US", "CloseButton", "MinimizeButton"]
        const seen = []
        for (let i = 0; i < expected.length; ++i) {
            tab()
            seen.push(focusedName())
            saveShot("keyboard-focus-" + focusedName())
        }
        compare(seen, expected)
        tab()
        compare(focusedName(), expected[0], "Tab does not wrap")
        const back = []
        for (let i = 0; i < expected.length; ++i) {
            tab(1, true)
            back.push(focusedName())
        }
        compare(back, expected.slice().reverse())
    }

    function isInside(item, ancestor) {
        for (let it = item; it; it = it.parent) {
            if (it === ancestor)
                return true
        }
        return false
    }

    // The control the focused item belongs to (buttons name their outer item, not their click area).
    function focusedControl() {
        for (let it = main.activeFocusItem; it; it = it.parent) {
            if (it.objectName)
                return it.objectName
        }
        return ""
    }

    // Tab and Shift+Tab go round the controls of an open popup and never reach the screen it covers,
    // whichever way the key arrives (X11 reports Shift+Tab as Backtab).
    function test_tabStaysInsideAnOpenPopup_data() {
        const about = "qrc:/popups/collection/CAboutPopup.qml"
        const failed = "qrc:/popups/collection/CLoadLocationsFailed.qml"
        const both = ["ContactUsButton", "TryAgainButton"]
        return [
            { tag: "one control, Tab", source: about, key: Qt.Key_Tab, modifiers: Qt.NoModifier, visits: ["ConfirmButton"] },
            { tag: "two controls, Tab", source: failed, key: Qt.Key_Tab, modifiers: Qt.NoModifier, visits: both },
            { tag: "two controls, Shift+Tab", source: failed, key: Qt.Key_Tab, modifiers: Qt.ShiftModifier,
              visits: both.slice().reverse() },
            { tag: "two controls, Backtab", source: failed, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier,
              visits: both.slice().reverse() }
        ]
    }

    function test_tabStaysInsideAnOpenPopup(data) {
        item("ConnectButton").forceActiveFocus()
        main.popupView.showPopup(null, "KEYBOARD_TEST_POPUP", data.source, 1)
        tryVerify(function() { return main.popupView.isShown }, 5000)
        verify(isInside(main.activeFocusItem, main.popupView), "the popup did not take the keyboard")
        const presses = 2 * data.visits.length + 1
        const seen = []
        for (let i = 0; i < presses; ++i) {
            keyClick(data.key, data.modifiers)
            seen.push(isInside(main.activeFocusItem, main.popupView) ? focusedControl() : "outside: " + focusedControl())
        }
        const expected = []
        for (let i = 0; i < presses; ++i)
            expected.push(data.visits[i % data.visits.length])
        compare(seen, expected)
        saveShot("keyboard-focus-popup-" + focusedControl())
        main.popupView.closeAll()
    }

    // While the loading screen is up the screens under it keep no focus: keys press nothing there, and
    // Tab goes round the window buttons only; once it is gone Tab reaches the screens again.
    function test_nothingUnderTheLoadingScreenTakesTheKeyboard_data() {
        return [
            { tag: "connect button", control: "ConnectButton" },
            { tag: "search field", control: "SearchFieldInput" },
            { tag: "location list", control: "CountryList" }
        ]
    }

    function test_nothingUnderTheLoadingScreenTakesTheKeyboard(data) {
        const list = item("CountryList")
        tryCompare(list, "selectedCountryIso", "US")
        item(data.control).forceActiveFocus()
        verify(isInside(main.activeFocusItem, main.mainScreen))

        BackendInterface.isInitialized = false
        tryVerify(function() { return main.loadingScreen.visible }, 5000)
        verify(!isInside(main.activeFocusItem, main.mainScreen), "focus left on " + focusedControl())
        for (const key of [Qt.Key_Return, Qt.Key_Space, Qt.Key_Down, Qt.Key_X])
            keyClick(key)
        compare(BackendInterface.targetLocation, "", "a covered connect button was pressed")
        compare(item("SearchFieldInput").text, "", "a covered search field took text")
        compare(list.selectedCountryIso, "US", "a covered list moved")

        const seen = []
        for (let i = 0; i < 4; ++i) {
            tab()
            seen.push(focusedControl())
        }
        for (let i = 0; i < 2; ++i) {
            tab(1, true)
            seen.push(focusedControl())
        }
        compare(seen, ["CloseButton", "MinimizeButton", "CloseButton", "MinimizeButton", "CloseButton", "MinimizeButton"])
        saveShot("keyboard-focus-loading-screen")

        BackendInterface.isInitialized = true
        tryVerify(function() { return !main.loadingScreen.visible }, 5000)
        tab()
        compare(focusedName(), "ConnectButton", "Tab did not come back to the screens")
    }

    // Arrow keys move in the list, Enter or Space picks the row; a locked list picks nothing.
    function test_listPicksFromKeyboard_data() {
        return [
            { tag: "Enter", key: Qt.Key_Return, state: VCT.State.Disconnected, picked: "GB" },
            { tag: "Space", key: Qt.Key_Space, state: VCT.State.Disconnected, picked: "GB" },
            { tag: "connected: locked", key: Qt.Key_Return, state: VCT.State.Connected, picked: "US" }
        ]
    }

    function test_listPicksFromKeyboard(data) {
        const list = item("CountryList")
        tryCompare(list, "selectedCountryIso", "US")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": data.state })
        list.forceActiveFocus()
        compare(list.currentIndex, 0)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Down)
        compare(list.currentItem.iso, "GB")
        verify(findChild(list.currentItem, "RowFocusRing").visible)
        keyClick(data.key)
        compare(list.selectedCountryIso, data.picked)
    }

    // Enter and Space press the focused button as a click does.
    function test_enterAndSpacePressButtons_data() {
        return [
            { tag: "connect, Enter", control: "ConnectButton", key: Qt.Key_Return },
            { tag: "connect, Space", control: "ConnectButton", key: Qt.Key_Space },
            { tag: "recent tab", control: "RecentTab", key: Qt.Key_Return },
            { tag: "close", control: "CloseButton", key: Qt.Key_Enter }
        ]
    }

    function test_enterAndSpacePressButtons(data) {
        tryCompare(item("CountryList"), "selectedCountryIso", "US")
        const control = item(data.control)
        // Keys go to the window that has the focus: wait until that is this one, with the control focused.
        tryVerify(function() {
            if (!main.active)
                main.requestActivate()
            else if (!control.activeFocus)
                control.forceActiveFocus()
            return main.active && control.activeFocus
        }, 5000, "the control never took the focus")
        keyClick(data.key)
        switch (data.control) {
        case "ConnectButton":
            compare(BackendInterface.targetLocation, "US")
            compare(focusedName(), "ConnectButton", "the button keeps the focus")
            break
        case "RecentTab":
            verify(control.checked)
            verify(!item("AllTab").checked)
            break
        case "CloseButton":
            verify(!main.visible, "the window did not close to the tray")
            break
        }
    }

    // Enter opens the options menu, the arrows move in it and Enter picks; Escape closes what is open:
    // the menu, a sub-menu, a popup. The search field keeps its own Escape (it gives the focus up).
    function test_optionsMenuSubMenuAndPopupFromKeyboard() {
        const button = item("OptionsButton")
        const list = item("OptionsList")
        button.forceActiveFocus()
        verify(!list.visible, "the menu opened on focus alone")
        keyClick(Qt.Key_Return)
        verify(list.visible)
        keyClick(Qt.Key_Escape)
        verify(!list.visible)
        compare(focusedName(), "OptionsButton")

        // Settings is the fourth entry.
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        const stack = item("SubMenuStack")
        compare(stack.depth, 2)
        keyClick(Qt.Key_Escape)
        compare(stack.depth, 1)

        // About is the first.
        button.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Return)
        tryVerify(function() { return main.popupView.isShown }, 5000)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !main.popupView.isShown }, 5000)

        const search = item("SearchFieldInput")
        search.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        verify(!search.activeFocus)
        compare(stack.depth, 1)
    }

    // The ring is drawn in the accent colour around the focused control, and a mouse click that gives
    // the focus draws none.
    function test_focusRingIsVisible() {
        const button = item("OptionsButton")
        tab(2)
        compare(focusedName(), "OptionsButton")
        waitForRendering(main.contentItem)
        const shot = grabImage(main.contentItem)
        const dir = TestSupport.screenshotDir()
        if (dir)
            shot.save(dir + "/keyboard-focus-options.png")
        const corner = button.mapToItem(main.contentItem, 0, button.height / 2)
        const ring = shot.pixel(Math.round(corner.x) - 2, Math.round(corner.y))
        const accent = Qt.rgba(0xFF / 255, 0x33 / 255, 0x63 / 255, 1)
        verify(Math.abs(ring.r - accent.r) < 0.1 && Math.abs(ring.g - accent.g) < 0.1 && Math.abs(ring.b - accent.b) < 0.1,
               "no ring left of the options button: " + ring)

        item("ConnectButton").forceActiveFocus()
        mouseClick(button)
        verify(item("OptionsList").visible)
        waitForRendering(main.contentItem)
        const clicked = grabImage(main.contentItem).pixel(Math.round(corner.x) - 2, Math.round(corner.y))
        verify(Math.abs(clicked.r - accent.r) > 0.1 || Math.abs(clicked.g - accent.g) > 0.1, "a click drew the ring")
    }

    // Every control of every screen, sub-menu, popup and the tray menu has an accessible role and name
    // reachable from the window's accessibility tree.
    function test_everyControlHasAnAccessibleName() {
        compare(TestSupport.unnamedControls(main.contentItem), [], "main screen")
        const stack = item("SubMenuStack")
        for (const name of ["CONFIG_MENU", "PRIVACY_MENU", "ACCOUNT_DETAILS_MENU"]) {
            stack.showSubmenu(name)
            waitForRendering(main.contentItem)
            compare(TestSupport.unnamedControls(main.contentItem), [], name)
            stack.popAllMenus()
        }
        main.mainScreen.aboutPopup.show()
        tryVerify(function() { return main.popupView.isShown }, 5000)
        compare(TestSupport.unnamedControls(main.contentItem), [], "about popup")
        main.popupView.closeAll()
        main.goToHomeScreen()
        waitForRendering(main.contentItem)
        compare(TestSupport.unnamedControls(main.contentItem), [], "home screen")

        const menu = main.tray.contextMenuCreated()
        menu.showMenu()
        waitForRendering(menu.contentItem)
        compare(TestSupport.unnamedControls(menu.contentItem), [], "tray menu")
        menu.hideMenu()
    }
}
