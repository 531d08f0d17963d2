import QtQuick 2.15
import Qt.labs.platform 1.1 as Platform
import Qt.labs.settings 1.0
import globals 1.0

// The system-tray icon with its context menu and the one-time balloon messages.
Item {
    id: root

    enum MinimizeReason {
        ByAppStartup,
        ByWindowClose
    }

    property bool canDisconnectVpn: false
    readonly property alias contextMenu: menuLoader.item
    readonly property string lastBalloonMessage: internal.lastBalloonMessage

    signal openAppRequested()
    signal disconnectRequested()
    signal aboutRequested()
    signal quitRequested()
    // A balloon was shown (also where the platform has no tray to show it on).
    signal balloonShown(string title, string message)

    function notifyTrayMinimized(reason) {
        let message = ""
        if (reason === CTray.ByWindowClose && !trayState.isTrayMinimizedMsgShown) {
            message = CGlobals.translate("The application is still running in background")
            trayState.isTrayMinimizedMsgShown = true
        } else if (reason === CTray.ByAppStartup && !trayState.isTrayAutostartMsgShown) {
            message = CGlobals.translate("The application started in background")
            trayState.isTrayAutostartMsgShown = true
        }
        if (!message)
            return
        console.log("tray balloon:", message)
        internal.lastBalloonMessage = message
        icon.showMessage(Qt.application.name, message, Platform.SystemTrayIcon.NoIcon, 2000)
        root.balloonShown(Qt.application.name, message)
    }

    QtObject {
        id: internal
        property string lastBalloonMessage: ""
    }

    // Kept in the user's profile so that each balloon appears once, ever.
    Settings {
        id: trayState
        category: "tray-settings"
        property bool isTrayMinimizedMsgShown: false
        property bool isTrayAutostartMsgShown: false
    }

    // The picture is given once the icon exists: the Qt Widgets tray (Linux) drops a picture set at
    // creation and then complains of a missing icon when shown.
    Component.onCompleted: {
        icon.icon.source = "qrc:/corvovpn-gui.png"
        icon.show()
    }

    Platform.SystemTrayIcon {
        id: icon
        tooltip: Qt.application.name

        onActivated: function(reason) {
            if (reason === Platform.SystemTrayIcon.Trigger || reason === Platform.SystemTrayIcon.DoubleClick)
                root.openAppRequested()
            else if (menuLoader.item)
                menuLoader.item.showMenu()
        }
    }

    // Created in the background so that the icon does not wait for the menu window.
    Loader {
        id: menuLoader
        asynchronous: true
        sourceComponent: CTrayContextMenu {
            canDisconnectVpn: root.canDisconnectVpn
            onOpenAppRequested: root.openAppRequested()
            onDisconnectRequested: root.disconnectRequested()
            onAboutRequested: root.aboutRequested()
            onQuitRequested: root.quitRequested()
        }
    }
}
