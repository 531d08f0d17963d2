import QtQuick 2.15
import Qt.labs.platform 1.1 as Platform
import Qt.labs.settings 1.0
import corvo 1.0
import globals 1.0

// The system-tray icon: its picture and tooltip follow the connection, it tells the user when a connection
// drops or comes back on its own, and it carries the context menu and the one-time balloon messages.
Item {
    id: root

    enum MinimizeReason {
        ByAppStartup,
        ByWindowClose
    }

    property bool canDisconnectVpn: false
    // The connection as the service reports it (VCT.State), the location it belongs to (its name), the
    // public address it gives, and the location the user asked for ("" after a disconnect request).
    property int vpnState: VCT.State.Disconnected
    property string locationName: ""
    property string publicAddress: ""
    property string targetLocation: ""

    // Null until first needed (see contextMenuCreated()).
    readonly property alias contextMenu: menuLoader.item
    readonly property string lastBalloonMessage: internal.lastBalloonMessage
    // What the icon shows.
    readonly property url iconSource: icon.icon.source
    readonly property string tooltip: icon.tooltip

    signal openAppRequested()
    signal disconnectRequested()
    signal aboutRequested()
    signal quitRequested()
    // A balloon was given to the icon in the tray.
    signal balloonShown(string title, string message)

    // Whether the icon is shown in a tray (where there is none, balloons cannot be seen).
    function isInTray() {
        return internal.inTray()
    }

    // The menu is a window of its own: it is created on the first right click instead of at start.
    function contextMenuCreated() {
        menuLoader.active = true
        return menuLoader.item
    }

    function notifyTrayMinimized(reason) {
        let message = ""
        if (reason === CTray.ByWindowClose && !trayState.isTrayMinimizedMsgShown)
            message = CGlobals.translate("The application is still running in background")
        else if (reason === CTray.ByAppStartup && !trayState.isTrayAutostartMsgShown)
            message = CGlobals.translate("The application started in background")
        if (!message)
            return
        internal.showBalloon(message, true, function() {
            if (reason === CTray.ByWindowClose)
                trayState.isTrayMinimizedMsgShown = true
            else
                trayState.isTrayAutostartMsgShown = true
        })
    }

    QtObject {
        id: internal
        property string lastBalloonMessage: ""
        // A message given to an icon that is not shown yet, or while the desktop has no tray (a start with
        // the session, before the panel is up), is lost: such messages wait here, and a one-time message
        // counts as shown only once it was really given to the icon in a tray.
        property var pendingBalloons: []

        // `available` is asked afresh on every read: the tray can appear after the icon was created.
        function inTray() {
            return icon.visible && icon.available
        }

        readonly property string iconSource: {
            switch (root.vpnState) {
            case VCT.State.Connected: return "qrc:/Tray-Connected.png"
            case VCT.State.Connecting:
            case VCT.State.Reconnecting: return "qrc:/Tray-Connecting.png"
            default: return "qrc:/Tray-Disconnected.png"
            }
        }

        readonly property string stateText: {
            const place = root.locationName
            switch (root.vpnState) {
            case VCT.State.Connected:
                return place ? CGlobals.translate("Connected to %1").arg(place) : CGlobals.translate("Connected")
            case VCT.State.Connecting:
                return place ? CGlobals.translate("Connecting to %1").arg(place) : CGlobals.translate("Connecting")
            case VCT.State.Reconnecting:
                return place ? CGlobals.translate("Reconnecting to %1").arg(place) : CGlobals.translate("Reconnecting")
            case VCT.State.Disconnecting:
                return CGlobals.translate("Disconnecting")
            default:
                return CGlobals.translate("Disconnected")
            }
        }

        readonly property string tooltip: Qt.application.name + " \u2014 " + stateText
                                          + (root.publicAddress ? ", " + root.publicAddress : "")

        // The connection state last seen, and whether the current connection went down without being asked to.
        property int lastState: VCT.State.Disconnected
        property bool dropped: false
        property string droppedLocation: ""
        // The location the user wanted when the connection came up: a later change of it is the user's.
        property string connectedLocation: ""

        // News of the moment (a drop) is not kept for later: only one-time messages wait for the tray.
        function showBalloon(message, waitForTray, onShown) {
            if (!inTray()) {
                if (waitForTray)
                    pendingBalloons = pendingBalloons.concat([{ message: message, onShown: onShown }])
                return
            }
            console.log("tray balloon:", message)
            internal.lastBalloonMessage = message
            icon.showMessage(Qt.application.name, message, Platform.SystemTrayIcon.NoIcon, 2000)
            if (onShown)
                onShown()
            root.balloonShown(Qt.application.name, message)
        }

        function showPendingBalloons() {
            const pending = pendingBalloons
            pendingBalloons = []
            for (const balloon of pending)
                showBalloon(balloon.message, true, balloon.onShown)
        }

        // A drop is Connected -> Reconnecting or Disconnected while the user still wants the location; it
        // comes back when Connected follows without the user having picked another location or disconnected.
        function followState() {
            const previous = lastState
            const current = root.vpnState
            lastState = current
            if (current === VCT.State.Connected)
                connectedLocation = root.targetLocation
            if (previous === VCT.State.Connected
                    && (current === VCT.State.Reconnecting || current === VCT.State.Disconnected)
                    && root.targetLocation !== "" && root.targetLocation === connectedLocation) {
                dropped = true
                droppedLocation = root.targetLocation
                showBalloon(current === VCT.State.Reconnecting
                            ? CGlobals.translate("The connection to %1 was lost. Reconnecting...").arg(root.locationName)
                            : CGlobals.translate("The connection to %1 was lost.").arg(root.locationName), false)
            } else if (current === VCT.State.Connected && dropped) {
                dropped = false
                showBalloon(CGlobals.translate("Connected to %1 again.").arg(root.locationName), false)
            }
        }
    }

    onVpnStateChanged: internal.followState()
    // Asking for another location or for a disconnect ends the wait for a dropped connection.
    onTargetLocationChanged: {
        if (internal.dropped && root.targetLocation !== internal.droppedLocation)
            internal.dropped = false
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
        internal.lastState = root.vpnState
        icon.icon.source = Qt.binding(function() { return internal.iconSource })
        icon.show()
        console.log("tray icon shown")
        internal.showPendingBalloons()
    }

    Timer {
        id: trayWait
        interval: 1000
        repeat: true
        running: internal.pendingBalloons.length > 0
        onTriggered: {
            if (internal.inTray())
                internal.showPendingBalloons()
        }
    }

    Platform.SystemTrayIcon {
        id: icon
        tooltip: internal.tooltip

        onActivated: function(reason) {
            if (reason === Platform.SystemTrayIcon.Trigger || reason === Platform.SystemTrayIcon.DoubleClick)
                root.openAppRequested()
            else
                root.contextMenuCreated().showMenu()
        }
    }

    Loader {
        id: menuLoader
        active: false
        sourceComponent: CTrayContextMenu {
            canDisconnectVpn: root.canDisconnectVpn
            onOpenAppRequested: root.openAppRequested()
            onDisconnectRequested: root.disconnectRequested()
            onAboutRequested: root.aboutRequested()
            onQuitRequested: root.quitRequested()
        }
    }
}
