import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import corvo 1.0
import UtilsQt 1.0
import components 1.0
import globals 1.0
import popups 1.0
import screens 1.0
import widgets 1.0

ApplicationWindow {
    id: root

    readonly property alias popupView: popupView
    readonly property alias mainScreen: mainScreen
    // Null until the home screen is first shown.
    readonly property alias homeScreen: homeScreenLoader.item
    readonly property alias loadingScreen: loadingScreen
    readonly property alias topBar: topBar
    readonly property alias tray: tray
    readonly property string screenState: screens.state

    // Close quits (instead of hiding to the tray) when CRV_IMMEDIATE_CLOSE says so, or while the backend
    // is not initialised: a window stuck on the loading screen should not linger in the tray.
    readonly property bool immediateClose: internal.immediateCloseRequested || !BackendInterface.isInitialized

    // How the program ends; replaceable so that tests can observe it.
    property var quitAction: function() { Qt.quit() }

    function goToMainScreen() {
        screens.state = "MAIN_SCREEN"
    }

    function goToHomeScreen() {
        homeScreenLoader.active = true
        screens.state = "HOME_SCREEN"
    }

    function closeWindow() {
        if (root.immediateClose) {
            root.quitAction()
            return
        }
        root.hide()
        tray.notifyTrayMinimized(CTray.ByWindowClose)
    }

    function showAndActivate() {
        root.show()
        root.raise()
        root.requestActivate()
    }

    QtObject {
        id: internal

        readonly property bool immediateCloseRequested:
            ["yes", "true", "y", "1"].indexOf(QmlUtils.getEnvironmentVariable("CRV_IMMEDIATE_CLOSE").toLowerCase()) >= 0

        readonly property var vpnStatus: BackendInterface.vpnStatus

        // Keys must not reach the screens under the loading screen (Enter would still press a covered button).
        function keepFocusOffCoveredScreens() {
            if (loadingScreen.visible && root.activeFocusItem && focusFence.isInside(root.activeFocusItem, screens))
                loadingScreen.forceActiveFocus()
        }

        readonly property bool mainScreenAlone: mainScreen.visible && !loadingScreen.visible && popupView.isHidden

        // Loading covers everything while the backend is not initialised or the service reports an
        // error the user did not cause (a missing or outdated location list).
        readonly property bool loadingCondition: !BackendInterface.isInitialized
                                                 || (Number(vpnStatus.error.code) !== 0 && !vpnStatus.error.isUserInitiated)
    }

    width: 800
    height: 600
    minimumWidth: 800
    maximumWidth: 800
    minimumHeight: 600
    maximumHeight: 600
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: Qt.application.name
    visible: !isTrayMinimizedSet

    onWidthChanged: console.log("main width changed", width)
    onHeightChanged: console.log("main height changed", height)

    Component.onCompleted: {
        if (!root.visible)
            tray.notifyTrayMinimized(CTray.ByAppStartup)
    }

    CWindowDragArea {
        anchors.fill: parent
        z: -1
    }

    Item {
        id: scene
        anchors.fill: parent
        // The corners are cut round through a mask over the whole window, except while the main screen
        // shows alone: it animates, and there drawing every frame twice (into the layer, then through
        // the mask) cost more than the rest of the frame, so the main screen cuts its own corners.
        layer.enabled: !internal.mainScreenAlone
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: scene.width
                height: scene.height
                radius: 10
            }
        }

        Item {
            id: screens
            anchors.fill: parent
            state: "MAIN_SCREEN"
            // Not drawn while the loading screen covers them (opacity, not visibility: they keep their
            // state and can be looked at). The first frame then draws only the loading screen; every
            // shader and layer of the screens under it would otherwise be compiled and filled for it.
            opacity: loadingScreen.visible ? 0 : 1

            states: [
                State {
                    name: "MAIN_SCREEN"
                    PropertyChanges { target: homeScreenLoader; visible: false }
                },
                State {
                    name: "HOME_SCREEN"
                    PropertyChanges { target: mainScreen; visible: false }
                }
            ]

            CMainScreen {
                id: mainScreen
                objectName: "MainScreen"
                anchors.fill: parent
                cornerRadius: internal.mainScreenAlone ? 10 : 0
                outlineColor: windowOutline.border.color
            }

            // Most starts never show it: made on first use, then kept.
            Loader {
                id: homeScreenLoader
                anchors.fill: parent
                active: false
                sourceComponent: CHomeScreen {
                    objectName: "HomeScreen"
                }
            }
        }

        CLoadingScreen {
            id: loadingScreen
            objectName: "LoadingScreen"
            anchors.fill: parent
            loadingCondition: internal.loadingCondition
            onVisibleChanged: internal.keepFocusOffCoveredScreens()
        }

        CTopBar {
            id: topBar
            objectName: "TopBar"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 400
            height: 48
            onCloseButtonClicked: root.closeWindow()
            onMinimizeButtonClicked: root.showMinimized()
        }

        Rectangle {
            id: windowOutline
            anchors.fill: parent
            visible: !internal.mainScreenAlone
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: "#66757575"
        }

        CPopupView {
            id: popupView
            anchors.fill: parent
        }
    }

    // The keyboard stays with what is on top: an open popup, else the loading screen and the window buttons.
    CFocusFence {
        id: focusFence
        active: popupView.isShown || loadingScreen.visible
        reachable: function(item) {
            return popupView.isShown ? focusFence.isInside(item, popupView) : !focusFence.isInside(item, screens)
        }
    }

    onActiveFocusItemChanged: internal.keepFocusOffCoveredScreens()

    CTray {
        id: tray
        objectName: "Tray"
        canDisconnectVpn: internal.vpnStatus.state === VCT.State.Connected
                          || internal.vpnStatus.state === VCT.State.Connecting
                          || internal.vpnStatus.state === VCT.State.Reconnecting
        vpnState: internal.vpnStatus.state
        targetLocation: BackendInterface.targetLocation
        // The location the connection belongs to, or the one being connected to until the service locks one.
        locationName: CGlobals.countryISOToName(internal.vpnStatus.lockedLocation || BackendInterface.targetLocation)
        // A disconnected service without a status report has no address to tell.
        publicAddress: internal.vpnStatus.state !== VCT.State.Disconnected || internal.vpnStatus.statusReady
                       ? internal.vpnStatus.statusIp : ""

        onOpenAppRequested: {
            console.log("Main::openAppRequested")
            root.showAndActivate()
        }
        onAboutRequested: {
            console.log("Main::aboutRequested")
            root.goToMainScreen()
            mainScreen.aboutPopup.show()
            root.showAndActivate()
        }
        onDisconnectRequested: {
            console.log("Main::disconnectRequested")
            BackendInterface.targetLocation = ""
        }
        onQuitRequested: {
            console.log("Main::quitRequested")
            root.quitAction()
        }
    }
}
