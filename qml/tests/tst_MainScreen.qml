import QtQuick 2.15
import QtTest 1.15
import corvo 1.0
import globals 1.0
import popups 1.0
import screens 1.0
import CorvoTest 1.0

TestCase {
    id: testCase
    name: "MainScreen"
    when: windowShown
    visible: true
    width: 800
    height: 600

    property int homeScreenRequests: 0
    property int mainScreenRequests: 0

    // The main window provides these to every screen.
    function goToHomeScreen() { ++homeScreenRequests }
    function goToMainScreen() { ++mainScreenRequests }

    Component {
        id: screenComponent
        CMainScreen {
            width: 800
            height: 600
        }
    }

    CPopupView {
        id: popupView
        anchors.fill: parent
        z: 100
    }

    MessageRecorder {
        id: qmlLog
        category: "qml"
    }

    SignalSpy { id: urlSpy; target: CGlobals; signalName: "externalUrlRequested" }

    property var screen: null

    function init() {
        BackendInterface.reset()
        BuildDetails.enableMergedMode = false
        StartupManager.appAutoStartEnabled = false
        StartupManager.serviceAutoStartEnabled = true
        CGlobals.openUrlsExternally = false
        homeScreenRequests = 0
        mainScreenRequests = 0
        urlSpy.clear()
        qmlLog.restart()
        popupView.closeAll()
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
    }

    function stack() {
        return screen.stackView
    }

    function openOptionsAndClick(value) {
        mouseClick(screen.optionsButton)
        verify(screen.optionsList.visible, "options menu did not open")
        const entry = findChild(screen.optionsList, "OptionsEntry_" + value)
        verify(entry, "no options entry " + value)
        mouseClick(entry)
        verify(!screen.optionsList.visible, "options menu stayed open")
    }

    // ---- sub-menu navigation ----

    function test_askingTwiceForSubmenuPushesOnce() {
        compare(stack().depth, 1)
        compare(stack().currentItem.screenName, "COUNTRY_LIST_MENU")
        screen.showSubmenu("CONFIG_MENU")
        screen.showSubmenu("CONFIG_MENU")
        compare(stack().depth, 2)
        compare(stack().currentItem.screenName, "CONFIG_MENU")
        verify(qmlLog.messages.indexOf("prevent same submenu to be shown twise") >= 0,
               "the refused push is logged as such: " + JSON.stringify(qmlLog.messages))
    }

    // The divider lies over the seam: the location page keeps the whole right half.
    function test_rightHalfIsFullWidth() {
        const page = screen.countryListPage
        compare(page.mapToItem(screen, 0, 0).x, 400)
        compare(page.width, 400)
        compare(page.height, 600)
    }

    function test_submenusPushAndPop_data() {
        return [
            { tag: "settings", menu: "CONFIG_MENU" },
            { tag: "account details", menu: "ACCOUNT_DETAILS_MENU" },
            { tag: "privacy", menu: "PRIVACY_MENU" }
        ]
    }

    function test_submenusPushAndPop(data) {
        screen.showSubmenu(data.menu)
        compare(stack().currentItem.screenName, data.menu)
        const back = findChild(stack().currentItem, "BackToLocationsButton")
        verify(back)
        mouseClick(back)
        compare(stack().depth, 1)
        compare(stack().currentItem.screenName, "COUNTRY_LIST_MENU")
        verify(stack().activeFocus, "the stack view did not take focus back")
    }

    function test_submenusStackAndPopAll() {
        screen.showSubmenu("CONFIG_MENU")
        screen.showSubmenu("PRIVACY_MENU")
        compare(stack().depth, 3)
        screen.showSubmenu("COUNTRY_LIST_MENU")
        compare(stack().depth, 1)
        screen.showSubmenu("ACCOUNT_DETAILS_MENU")
        screen.popAllMenus()
        compare(stack().depth, 1)
    }

    function test_unknownSubmenuNameIsLogged() {
        ignoreWarning(/unhandled submenu name NO_SUCH_MENU/)
        screen.showSubmenu("NO_SUCH_MENU")
        compare(stack().depth, 1)
    }

    // ---- options menu ----

    function test_optionsMenuOpensWithFocusAndClosesOnSecondClick() {
        verify(!screen.optionsList.visible)
        mouseClick(screen.optionsButton)
        verify(screen.optionsList.visible)
        mouseClick(screen.optionsButton)
        verify(!screen.optionsList.visible)
    }

    function test_optionsMenuClosesWhenSomethingElseTakesFocus() {
        mouseClick(screen.optionsButton)
        verify(screen.optionsList.visible)
        screen.background.forceActiveFocus()
        verify(!screen.optionsList.visible)
    }

    function test_optionsListOffersFourEntries() {
        const values = screen.optionsList.options.map(function(o) { return o.value })
        compare(values, [1, 10, 4, 5])
        const texts = screen.optionsList.options.map(function(o) { return o.text })
        compare(texts, ["About", "Terms of service", "Privacy", "Settings"])
    }

    function test_optionsOpenMakerPages_data() {
        return [
            { tag: "terms", value: 10, path: "/about-us/terms-of-service/" },
            { tag: "privacy", value: 4, path: "/about-us/privacy/" }
        ]
    }

    function test_optionsOpenMakerPages(data) {
        openOptionsAndClick(data.value)
        compare(urlSpy.count, 1)
        compare(urlSpy.signalArguments[0][0], CGlobals.makerWebsite.replace(/\/+$/, "") + data.path)
        verify(CGlobals.makerWebsite.length > 0)
    }

    function test_optionsSettingsShowsSettings() {
        openOptionsAndClick(5)
        compare(stack().currentItem.screenName, "CONFIG_MENU")
    }

    function test_optionsAboutShowsAboutPopup() {
        openOptionsAndClick(1)
        compare(popupView.manager.activePopup.name, "MAIN_SCREEN_ABOUT_POPUP")
        verify(popupView.isShown)
        // "OK" closes it.
        const ok = findChild(popupView.container.item, "ConfirmButton")
        mouseClick(ok)
        verify(popupView.isHidden)
    }

    function test_unlistedOptionValuesStillAct_data() {
        return [
            { tag: "account details", value: 8, menu: "ACCOUNT_DETAILS_MENU", home: 0, warn: false },
            { tag: "log out", value: 9, menu: "COUNTRY_LIST_MENU", home: 1, warn: false },
            { tag: "products", value: 2, menu: "COUNTRY_LIST_MENU", home: 0, warn: true },
            { tag: "unknown", value: 77, menu: "COUNTRY_LIST_MENU", home: 0, warn: true }
        ]
    }

    function test_unlistedOptionValuesStillAct(data) {
        if (data.warn)
            ignoreWarning(new RegExp("unhandled menu option " + data.value))
        screen.optionsList.delegateClicked(data.value)
        compare(stack().currentItem.screenName, data.menu)
        compare(homeScreenRequests, data.home)
    }

    // ---- settings sub-menu ----

    function settingsMenu() {
        screen.showSubmenu("CONFIG_MENU")
        return stack().currentItem
    }

    function test_togglesWriteTheNegation_data() {
        return [
            { tag: "app autostart off", toggle: "AppAutoStartToggle", property: "appAutoStartEnabled", start: false },
            { tag: "app autostart on", toggle: "AppAutoStartToggle", property: "appAutoStartEnabled", start: true },
            { tag: "service autostart on", toggle: "ServiceAutoStartToggle", property: "serviceAutoStartEnabled", start: true },
            { tag: "service autostart off", toggle: "ServiceAutoStartToggle", property: "serviceAutoStartEnabled", start: false }
        ]
    }

    function test_togglesWriteTheNegation(data) {
        StartupManager[data.property] = data.start
        const menu = settingsMenu()
        menu.adminArea.collapsed = true
        menu.serviceArea.collapsed = true
        const toggle = findChild(menu, data.toggle)
        verify(toggle)
        compare(toggle.checkedValue, data.start)
        tryVerify(function() { return !menu.adminArea.animationRunning && !menu.serviceArea.animationRunning })
        menu.flickable.contentY = Math.max(0, menu.flickable.contentHeight - menu.flickable.height)
        waitForRendering(menu)
        mouseClick(toggle)
        compare(StartupManager[data.property], !data.start)
        compare(toggle.checkedValue, !data.start)
    }

    function test_mergedModeGreysAndDisablesToggles() {
        BuildDetails.enableMergedMode = true
        const menu = settingsMenu()
        menu.adminArea.collapsed = true
        menu.serviceArea.collapsed = true
        for (const name of ["AppAutoStartToggle", "ServiceAutoStartToggle"]) {
            const toggle = findChild(menu, name)
            verify(!toggle.enabled, name + " is enabled")
            compare(toggle.opacity, 0.5)
        }
        tryVerify(function() { return !menu.adminArea.animationRunning && !menu.serviceArea.animationRunning })
        mouseClick(menu.appAutoStartToggle)
        compare(StartupManager.appAutoStartEnabled, false, "a greyed toggle reacted")

        BuildDetails.enableMergedMode = false
        verify(menu.appAutoStartToggle.enabled)
        compare(menu.appAutoStartToggle.opacity, 1)
    }

    function test_foldOutAreasScrollIntoView() {
        const menu = settingsMenu()
        compare(menu.flickable.contentY, 0)
        compare(menu.adminArea.height, 20, "starts folded")
        menu.adminArea.toggle()
        tryVerify(function() { return !menu.adminArea.animationRunning })
        menu.serviceArea.toggle()
        tryVerify(function() { return !menu.serviceArea.animationRunning })
        verify(menu.flickable.contentHeight > menu.flickable.height)
        fuzzyCompare(menu.flickable.contentY, menu.flickable.contentHeight - menu.flickable.height, 1)
    }

    // ---- popups of the sub-menus ----

    function test_privacyPopupsAndTheirEffects_data() {
        return [
            { tag: "consent allow", open: "ReadPrivacyTerms", popup: "MAIN_SCREEN_DATA_CONSENT_POPUP", button: "AllowButton", home: 0, depth: 2 },
            { tag: "consent decline", open: "ReadPrivacyTerms", popup: "MAIN_SCREEN_DATA_CONSENT_POPUP", button: "DeclineButton", home: 1, depth: 1 },
            { tag: "revoke view premium", open: "RevokeDataConsent", popup: "MAIN_SCREEN_REVOKE_CONSENT_POPUP", button: "ViewPremiumButton", home: 0, depth: 2 },
            { tag: "revoke consent", open: "RevokeDataConsent", popup: "MAIN_SCREEN_REVOKE_CONSENT_POPUP", button: "RevokeButton", home: 1, depth: 1 }
        ]
    }

    function test_privacyPopupsAndTheirEffects(data) {
        screen.showSubmenu("PRIVACY_MENU")
        mouseClick(findChild(stack().currentItem, data.open))
        compare(popupView.manager.activePopup.name, data.popup)
        const button = findChild(popupView.container.item, data.button)
        verify(button, data.button)
        mouseClick(button)
        verify(popupView.isHidden, "the popup stayed")
        compare(homeScreenRequests, data.home)
        compare(stack().depth, data.depth)
    }

    function test_accountLogOutGoesHome() {
        screen.showSubmenu("ACCOUNT_DETAILS_MENU")
        screen.stackView.currentItem.logoutClicked()
        compare(homeScreenRequests, 1)
        compare(stack().depth, 1)
    }

    // ---- connect button and label ----

    function test_connectActsOnServiceState_data() {
        return [
            { tag: "disconnected connects the selection", state: VCT.State.Disconnected, target: "US" },
            { tag: "connecting disconnects", state: VCT.State.Connecting, target: "" },
            { tag: "connected disconnects", state: VCT.State.Connected, target: "" },
            { tag: "reconnecting disconnects", state: VCT.State.Reconnecting, target: "" },
            { tag: "disconnecting does nothing", state: VCT.State.Disconnecting, target: "UNCHANGED" }
        ]
    }

    function test_connectActsOnServiceState(data) {
        BackendInterface.targetLocation = "UNCHANGED"
        BackendInterface.vpnStatus = BackendInterface.status({
            "state": data.state, "lockedLocation": data.state === VCT.State.Disconnected ? "" : "DE" })
        tryCompare(screen.countryListPage, "selectedCountry", data.state === VCT.State.Disconnected ? "US" : "DE")
        screen.background.connectButtonClicked()
        compare(BackendInterface.targetLocation, data.target)
    }

    function test_activeCountryLabelFollowsSelectionOrConnection() {
        const label = findChild(screen, "ActiveCountryLabel")
        tryCompare(label, "activeCountryISO", "US")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Connected, "lockedLocation": "JP" })
        compare(label.activeCountryISO, "JP")
    }

    // Connecting before the service has locked a location: the label names the target, not "?".
    function test_activeCountryLabelWhileConnecting() {
        const label = findChild(screen, "ActiveCountryLabel")
        tryCompare(label, "activeCountryISO", "US")
        BackendInterface.targetLocation = "FR"
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Connecting })
        compare(label.activeCountryISO, "FR")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Connecting, "lockedLocation": "FR" })
        compare(label.activeCountryISO, "FR")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Connected, "lockedLocation": "DE" })
        compare(label.activeCountryISO, "DE")
    }
}
