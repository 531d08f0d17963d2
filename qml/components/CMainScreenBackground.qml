import QtQuick 2.15
import corvo 1.0

// The backdrop of the left half with the round connect button.
// Static look for now: the connect animation (transitions, spinner, region map) lands with the
// connection work; the interface (ratio, connectionState, connectionRegion, animationState,
// connectButtonClicked) is already the final one.
Item {
    id: root

    property real ratio: 1 / 3
    property int connectionState: VCT.State.Disconnected
    property string connectionRegion: "Europe"
    readonly property string animationState: internal.stateNames[root.connectionState] || "DISCONNECTED"
    signal connectButtonClicked()

    QtObject {
        id: internal
        readonly property var stateNames: ["DISCONNECTED", "CONNECTING", "CONNECTED", "DISCONNECTING", "RECONNECTING"]
        readonly property bool on: root.animationState === "CONNECTED"
        readonly property bool busy: root.animationState === "CONNECTING" || root.animationState === "DISCONNECTING"
                                     || root.animationState === "RECONNECTING"
    }

    implicitWidth: 400
    implicitHeight: 600
    clip: true

    Image {
        id: backdrop
        anchors.horizontalCenter: parent.horizontalCenter
        y: 22
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        mipmap: true
        source: internal.on ? "qrc:/Backdrop-ON.webp" : "qrc:/Backdrop-OFF.webp"
    }

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 262
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        visible: internal.on && root.connectionRegion !== ""
        source: visible ? "qrc:/regions/" + root.connectionRegion.toLowerCase() + ".png" : ""
    }

    Image {
        id: spinner
        anchors.horizontalCenter: parent.horizontalCenter
        y: backdrop.y + backdrop.height * 0.673 - height / 2
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        source: "qrc:/Spinner.webp"

        RotationAnimation on rotation {
            running: internal.busy
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            alwaysRunToEnd: true
        }
    }

    Image {
        id: button
        objectName: "ConnectButton"
        anchors.centerIn: spinner
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        source: internal.on ? "qrc:/Button-ON.webp" : "qrc:/Button-OFF.webp"

        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true

            function insideCircle(x, y) {
                const dx = x - width / 2
                const dy = y - height / 2
                const r = Math.min(width, height) / 2
                return dx * dx + dy * dy < r * r
            }

            cursorShape: containsMouse && insideCircle(mouseX, mouseY) ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: function(mouse) {
                if (insideCircle(mouse.x, mouse.y))
                    root.connectButtonClicked()
            }
        }
    }
}
