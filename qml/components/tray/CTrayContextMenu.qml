import QtQuick 2.15
import QtQuick.Window 2.15
import UtilsQt 1.0
import globals 1.0

Window {
    id: root

    property bool canDisconnectVpn: false

    signal openAppRequested()
    signal disconnectRequested()
    signal aboutRequested()
    signal quitRequested()

    function showMenu() {
        console.log("TrayMenu::show")
        // The bottom-right corner goes to the cursor, but never off the top-left of the screen.
        const cursor = QmlUtils.cursorPosition()
        root.x = Math.max(0, cursor.x - root.width)
        root.y = Math.max(0, cursor.y - root.height)
        console.log("TrayMenu::assignPosition", root.x, root.y, root.width, root.height)
        root.show()
        root.raise()
        // Without the activation the menu never holds the focus, so neither a click elsewhere (the focus
        // leaves) nor Escape could close it. X11 refuses to focus a window that is not mapped (yet, or
        // any more when the menu closed at once), so there it is asked for with the first frame drawn.
        if (Qt.platform.os === "windows")
            root.requestActivate()
        else
            internal.activateWhenDrawn = true
        focusItem.forceActiveFocus()
    }

    function hideMenu() {
        console.log("TrayMenu::hide")
        internal.activateWhenDrawn = false
        root.hide()
    }

    QtObject {
        id: internal
        property bool activateWhenDrawn: false

        // Up and Down go round the entries that can be picked; Enter or Space on the current one picks it.
        function moveCurrent(step) {
            const options = [openAppOption, disconnectOption, aboutOption, quitOption].filter(function(option) {
                return option.enabled
            })
            if (options.length === 0)
                return
            const at = options.findIndex(function(option) { return option.current })
            const next = at < 0 ? (step > 0 ? 0 : options.length - 1) : (at + step + options.length) % options.length
            options[next].makeCurrent()
        }
    }

    onFrameSwapped: {
        if (internal.activateWhenDrawn && root.visible) {
            internal.activateWhenDrawn = false
            root.requestActivate()
        }
    }

    flags: Qt.FramelessWindowHint | Qt.Popup | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 238
    height: entries.height
    visible: false

    onVisibleChanged: console.log("TrayMenu::visibleChanged", visible)
    onActiveFocusItemChanged: {
        if (root.visible && !root.activeFocusItem) {
            console.log("TrayMenu::focusItemChanged")
            root.hideMenu()
        }
    }
    Component.onCompleted: console.log("TrayMenu::completed")
    Component.onDestruction: console.log("TrayMenu::destroyed")

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "#2C2C2C"
    }

    // Holds the focus while no entry does; the entries' keys that they leave alone come here.
    Item {
        id: focusItem
        objectName: "TrayFocusItem"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: root.hideMenu()
        Keys.onUpPressed: internal.moveCurrent(-1)
        Keys.onDownPressed: internal.moveCurrent(1)

        Column {
            id: entries
            width: root.width

            CTrayMenuOption {
                id: openAppOption
                objectName: "TrayOpenApp"
                text: CGlobals.translate("Open app")
                onClicked: {
                    root.openAppRequested()
                    root.hideMenu()
                }
            }

            CTrayMenuOptionDivider {}

            CTrayMenuOption {
                id: disconnectOption
                objectName: "TrayDisconnect"
                text: CGlobals.translate("Disconnect")
                enabled: root.canDisconnectVpn
                onClicked: {
                    root.disconnectRequested()
                    root.hideMenu()
                }
            }

            CTrayMenuOptionDivider {}

            CTrayMenuOption {
                id: aboutOption
                objectName: "TrayAbout"
                text: CGlobals.translate("About...")
                onClicked: {
                    root.aboutRequested()
                    root.hideMenu()
                }
            }

            CTrayMenuOption {
                id: quitOption
                objectName: "TrayQuit"
                text: CGlobals.translate("Quit")
                onClicked: {
                    root.hideMenu()
                    root.quitRequested()
                }
            }
        }
    }
}
