import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import corvo 1.0
import components 1.0
import globals 1.0
import popups 1.0
import widgets 1.0

Rectangle {
    id: root

    readonly property alias aboutPopup: aboutPopup
    readonly property alias dataConsentPopup: dataConsentPopup
    readonly property alias revokeConsentPopup: revokeConsentPopup
    readonly property alias stackView: stackView
    readonly property alias countryListPage: countryListPage
    readonly property alias optionsButton: optionsButton
    readonly property alias optionsList: optionsList
    readonly property alias background: background

    function showSubmenu(menuName) {
        stackView.showSubmenu(menuName)
    }

    function popAllMenus() {
        stackView.popAllMenus()
    }

    // Set by a window that leaves the rounding of its corners to this screen: each half then draws its
    // own page and part of the window outline, with the outer corners cut round.
    property real cornerRadius: 0
    property color outlineColor: "transparent"

    color: root.cornerRadius > 0 ? "transparent" : "#1D1C21"

    // Escape leaves an open sub-menu (the options menu and the search field handle their own Escape).
    Keys.onEscapePressed: function(event) {
        if (stackView.depth > 1)
            stackView.backToLocations()
        else
            event.accepted = false
    }

    QtObject {
        id: internal

        readonly property var vpnStatus: BackendInterface.vpnStatus

        // Disconnected: the country the list has selected; otherwise the one the connection belongs to,
        // and before the service has locked one, the one being connected to.
        readonly property string labelCountry: vpnStatus.state === VCT.State.Disconnected
                                               ? countryListPage.selectedCountry
                                               : countryListPage.activeCountry || BackendInterface.targetLocation
                                                 || countryListPage.selectedCountry

        // A disconnected service without a status report has no address to show.
        readonly property bool addressKnown: vpnStatus.state !== VCT.State.Disconnected || vpnStatus.statusReady
        readonly property string shownIp: addressKnown ? vpnStatus.statusIp : ""
        readonly property string shownCountryIso: addressKnown ? vpnStatus.statusCountryIso2 : ""

        function onOptionClicked(value) {
            root.forceActiveFocus()     // closes the options menu first
            switch (value) {
            case 1:
                aboutPopup.show()
                break
            case 10:
                CGlobals.openMakerPage("/about-us/terms-of-service/")
                break
            case 4:
                CGlobals.openMakerPage("/about-us/privacy/")
                break
            case 5:
                root.showSubmenu(CGlobals.configMenuName)
                break
            case 8:
                root.showSubmenu(CGlobals.accountDetailsMenuName)
                break
            case 9:
                goToHomeScreen()
                break
            default:
                console.warn("unhandled menu option", value)
            }
        }

        function onConnectButtonClicked() {
            switch (vpnStatus.state) {
            case VCT.State.Connecting:
            case VCT.State.Connected:
            case VCT.State.Reconnecting:
                BackendInterface.targetLocation = ""
                break
            case VCT.State.Disconnected:
                BackendInterface.targetLocation = countryListPage.selectedCountry
                break
            default:
                break
            }
        }
    }

    // ---- left half ----
    Item {
        id: leftHalf
        width: 400
        height: parent.height

        CMainScreenBackground {
            id: background
            anchors.fill: parent
            connectionState: internal.vpnStatus.state
            connectionRegion: internal.vpnStatus.statusContinent
            pageColor: "#1D1C21"
            outlineColor: root.outlineColor
            cornerRadius: root.cornerRadius
            onConnectButtonClicked: {
                // Takes the focus from an open options menu; a button pressed from the keyboard keeps it.
                if (!background.connectButtonFocused)
                    background.forceActiveFocus()
                internal.onConnectButtonClicked()
            }
        }

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            source: "qrc:/Logo.png"
        }

        CFrostedBlur {
            x: countryRow.x
            y: countryRow.y
            width: activeCountryLabel.width
            height: activeCountryLabel.height
            sourceItem: background.backdrops
            blurRadius: 12
        }

        Row {
            id: countryRow
            x: 24
            y: 96
            width: parent.width - 48
            height: 56
            spacing: 12

            CActiveCountryLabel {
                id: activeCountryLabel
                objectName: "ActiveCountryLabel"
                width: countryRow.width - optionsButton.width - countryRow.spacing
                height: 56
                activeCountryISO: internal.labelCountry
                onClicked: activeCountryLabel.forceActiveFocus()
            }

            COptionsButton {
                id: optionsButton
                objectName: "OptionsButton"
                onClicked: {
                    if (optionsButton.activeFocus && optionsButton.menuOpen) {
                        root.forceActiveFocus()
                    } else {
                        optionsButton.forceActiveFocus()
                        optionsButton.menuOpen = true
                    }
                }
                // Enter or Space opens the menu or picks its current entry, Up and Down move in it,
                // Escape closes it and keeps the focus on the button.
                Keys.onPressed: function(event) {
                    if (CGlobals.isPressKey(event)) {
                        if (optionsButton.menuOpen && optionsList.currentIndex >= 0) {
                            optionsList.activateCurrent()
                        } else {
                            optionsButton.menuOpen = !optionsButton.menuOpen
                            optionsList.currentIndex = optionsButton.menuOpen ? 0 : -1
                        }
                    } else if (optionsButton.menuOpen && event.key === Qt.Key_Escape) {
                        optionsButton.menuOpen = false
                    } else if (optionsButton.menuOpen && (event.key === Qt.Key_Down || event.key === Qt.Key_Up)) {
                        optionsList.moveCurrent(event.key === Qt.Key_Down ? 1 : -1)
                    } else {
                        return
                    }
                    event.accepted = true
                }
            }
        }

        CFrostedBlur {
            x: connectionMenu.x
            y: connectionMenu.y
            width: connectionMenu.width
            height: connectionMenu.height
            sourceItem: background.backdrops
            blurRadius: 18
            cornerRadius: 7
        }

        CConnectionMenu {
            id: connectionMenu
            objectName: "ConnectionMenu"
            x: 24
            y: countryRow.y + countryRow.height + 16
            width: parent.width - 48
            connectionState: {
                switch (background.animationState) {
                case "CONNECTED": return VCT.State.Connected
                case "CONNECTING": return VCT.State.Connecting
                case "DISCONNECTING": return VCT.State.Disconnecting
                case "RECONNECTING": return VCT.State.Reconnecting
                default: return VCT.State.Disconnected
                }
            }
            elapsedStr: internal.vpnStatus.connectionDuration.toString()
            hostIp: internal.shownIp
            hostCountryIso: internal.shownCountryIso
            assignedIp: internal.shownIp
        }

        CFrostedBlur {
            x: optionsList.x
            y: optionsList.y
            width: optionsList.width
            height: optionsList.height
            visible: optionsList.visible
            sourceItem: background.backdrops
            blurRadius: 60
            cornerRadius: 8
        }

        COptionsList {
            id: optionsList
            objectName: "OptionsList"
            x: countryRow.x + countryRow.width - width
            y: countryRow.y + countryRow.height + 4
            z: 10
            width: 160
            height: 166
            visible: optionsButton.activeFocus && optionsButton.menuOpen
            onDelegateClicked: function(value) { internal.onOptionClicked(value) }
        }
    }

    // ---- right half ----
    Item {
        id: rightHalf
        x: 400
        width: parent.width - x
        height: parent.height
        clip: true
        // Changes seldom while the spinner turns: kept as one texture then, drawn through the corner mask.
        layer.enabled: root.cornerRadius > 0
        layer.effect: OpacityMask { maskSource: rightCorners; layer.enabled: true }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#2F2F37" }
                GradientStop { position: 160 / rightHalf.height; color: "#2F2F37" }
                GradientStop { position: 1; color: "#211F28" }
            }
        }

        CCountryListSubMenu {
            id: countryListPage
            visible: false
        }

        StackView {
            id: stackView
            objectName: "SubMenuStack"
            anchors.fill: parent
            initialItem: countryListPage

            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
            replaceEnter: null
            replaceExit: null

            function showSubmenu(menuName) {
                if (stackView.currentItem && stackView.currentItem.screenName === menuName) {
                    console.log("prevent same submenu to be shown twise")
                    return
                }
                switch (menuName) {
                case CGlobals.countryListMenuName:
                    stackView.popAllMenus()
                    break
                case CGlobals.configMenuName:
                    stackView.push(settingsMenu)
                    break
                case CGlobals.accountDetailsMenuName:
                    stackView.push(accountDetailsMenu)
                    break
                case CGlobals.privacyMenuName:
                    stackView.push(privacyMenu)
                    break
                default:
                    console.warn("unhandled submenu name", menuName)
                }
            }

            function popAllMenus() {
                stackView.pop(null)
            }

            function backToLocations() {
                stackView.showSubmenu(CGlobals.countryListMenuName)
                stackView.forceActiveFocus()
            }
        }

        Component {
            id: settingsMenu
            CSettingsSubMenu {
                onBackToLocationsClicked: stackView.backToLocations()
            }
        }

        Component {
            id: accountDetailsMenu
            CAccountDetailsSubMenu {
                onBackToLocationsClicked: stackView.backToLocations()
                onLogoutClicked: {
                    goToHomeScreen()
                    stackView.popAllMenus()
                }
            }
        }

        Component {
            id: privacyMenu
            CPrivacySubMenu {
                onBackToLocationsClicked: stackView.backToLocations()
                onReadPrivacyTermsClicked: dataConsentPopup.show()
                onRevokeDataConsentClicked: revokeConsentPopup.show()
            }
        }
    }

    // The window outline along the top, right and bottom edges, when this screen rounds the corners.
    Rectangle {
        parent: rightHalf
        z: 1
        visible: root.cornerRadius > 0
        x: -2 * root.cornerRadius
        width: rightHalf.width + 2 * root.cornerRadius
        height: rightHalf.height
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: root.outlineColor
    }

    // Opaque but for the two right corners (the child reaches past the left edge, which is cut off).
    Item {
        id: rightCorners
        width: rightHalf.width
        height: rightHalf.height
        visible: false

        Rectangle {
            x: -root.cornerRadius
            width: parent.width + root.cornerRadius
            height: parent.height
            radius: root.cornerRadius
        }
    }

    // Drawn over the seam so that both halves keep their full 400 px.
    CDivider {
        x: 400
        width: 1
        height: parent.height
    }

    // ---- popups of this screen ----
    CPopup {
        id: aboutPopup
        name: "MAIN_SCREEN_ABOUT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CAboutPopup.qml"
        priority: CGlobals.aboutPopupPriority
        property var content: null
        onShown: function(popupContent) { content = popupContent }
    }

    CPopup {
        id: dataConsentPopup
        name: "MAIN_SCREEN_DATA_CONSENT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CDataConsentPopup.qml"
        priority: CGlobals.dataConsentPriority
        property var content: null
        onShown: function(popupContent) { content = popupContent }
    }

    CPopup {
        id: revokeConsentPopup
        name: "MAIN_SCREEN_REVOKE_CONSENT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CRevokeConsentPopup.qml"
        priority: CGlobals.revokeConsentPriority
        property var content: null
        onShown: function(popupContent) { content = popupContent }
    }

    Connections {
        target: aboutPopup.content
        ignoreUnknownSignals: true
        function onConfirmButtonClicked() { aboutPopup.content.closePopup() }
    }

    Connections {
        target: dataConsentPopup.content
        ignoreUnknownSignals: true
        function onAllowButtonClicked() { dataConsentPopup.content.closePopup() }
        function onDeclineButtonClicked() {
            dataConsentPopup.content.closePopup()
            goToHomeScreen()
            root.popAllMenus()
        }
        function onGetPremiumClicked() { dataConsentPopup.content.closePopup() }
    }

    Connections {
        target: revokeConsentPopup.content
        ignoreUnknownSignals: true
        function onViewPremiumOptionsClicked() { revokeConsentPopup.content.closePopup() }
        function onRevokeConsentClicked() {
            revokeConsentPopup.content.closePopup()
            goToHomeScreen()
            root.popAllMenus()
        }
    }
}
