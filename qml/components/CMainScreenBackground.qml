import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvo 1.0
import globals 1.0
import widgets 1.0

// The backdrop of the left half with the round connect button. The service state is turned into an
// animation state; a change never interrupts one of the two 600 ms transitions, and only the service
// state current when a transition ends is applied after it.
Item {
    id: root

    // The button and spinner pictures are drawn at three times their size; the backdrops and region maps
    // come at the size they are shown (decoding and keeping 2070 px and 1350 px squares cost more
    // start-up time and memory than the rest of the window).
    property real ratio: 1 / 3
    property int connectionState: VCT.State.Disconnected
    property string connectionRegion: "Europe"
    readonly property string animationState: internal.animationState
    readonly property bool connectButtonFocused: buttonArea.activeFocus
    // With a radius, the page colour under the backdrops and the window outline over them are drawn too
    // and the two outer (left) corners cut round, for a window that does not cut its corners itself.
    property color pageColor: "transparent"
    property color outlineColor: "transparent"
    property real cornerRadius: 0
    readonly property alias backdrops: backdrops
    signal connectButtonClicked()

    implicitWidth: 400
    implicitHeight: 600
    clip: true

    QtObject {
        id: internal

        property string animationState: "DISCONNECTED"

        readonly property bool busy: animationState === "CONNECTING" || animationState === "DISCONNECTING"
                                     || animationState === "RECONNECTING"

        function stateName(state) {
            switch (state) {
            case VCT.State.Connecting: return "CONNECTING"
            case VCT.State.Connected: return "CONNECTED"
            case VCT.State.Disconnecting: return "DISCONNECTING"
            case VCT.State.Reconnecting: return "RECONNECTING"
            default: return "DISCONNECTED"
            }
        }

        function synchronize() {
            if (toOn.running || toOff.running)
                return
            const target = stateName(root.connectionState)
            if (target === internal.animationState)
                return
            const previous = internal.animationState
            internal.animationState = target
            if (target === "CONNECTED")
                internal.turnOn()
            else if (previous === "CONNECTED")
                internal.turnOff()
        }

        function turnOn() {
            buttonOff.z = 4
            buttonOn.z = 5
            backdropOff.z = 1
            backdropOn.z = 2
            toOn.start()
        }

        function turnOff() {
            buttonOn.z = 4
            buttonOff.z = 5
            backdropOff.z = 1
            backdropOn.z = 1
            toOff.start()
        }

        onAnimationStateChanged: internal.synchronize()
    }

    onConnectionStateChanged: internal.synchronize()
    Component.onCompleted: internal.synchronize()

    // Page and backdrops stay still while the spinner turns: one texture then, drawn through the corner
    // mask without being redrawn.
    Item {
        id: still
        anchors.fill: parent
        z: 1
        layer.enabled: root.cornerRadius > 0
        layer.effect: OpacityMask { maskSource: cornerMask; layer.enabled: true }

        Rectangle {
            anchors.fill: parent
            color: root.pageColor
        }

        // The frosted panels blur only the pictures, so that the spinner does not make them blur again
        // every frame.
        Item {
            id: backdrops
            objectName: "Backdrops"
            anchors.fill: parent

            Image {
                id: backdropOff
                objectName: "BackdropOff"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 22
                z: 1
                smooth: true
                source: "qrc:/Backdrop-OFF.webp"
            }

            Image {
                id: backdropOn
                objectName: "BackdropOn"
                anchors.centerIn: backdropOff
                z: 2
                smooth: true
                opacity: 0
                source: "qrc:/Backdrop-ON.webp"
            }

            Image {
                id: regionMap
                objectName: "RegionMap"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 262
                z: 2
                smooth: true
                opacity: 0
                visible: root.connectionRegion !== ""
                source: root.connectionRegion !== "" ? "qrc:/regions/" + root.connectionRegion.toLowerCase() + ".png" : ""
            }
        }

        // The window outline along the left, top and bottom edges (its right side lies past the edge).
        Rectangle {
            visible: root.cornerRadius > 0
            width: parent.width + 2 * root.cornerRadius
            height: parent.height
            radius: root.cornerRadius
            color: "transparent"
            border.width: 1
            border.color: root.outlineColor
        }
    }

    // Opaque but for the two left corners (the child reaches past the right edge, which is cut off).
    Item {
        id: cornerMask
        width: root.width
        height: root.height
        visible: false

        Rectangle {
            width: parent.width + root.cornerRadius
            height: parent.height
            radius: root.cornerRadius
        }
    }

    Image {
        id: spinner
        objectName: "Spinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: backdropOff.y + backdropOff.height * 0.673 - height / 2
        z: 3
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        source: "qrc:/Spinner.webp"

        RotationAnimation on rotation {
            objectName: "SpinnerAnimation"
            running: internal.busy
            from: 0
            to: 360
            direction: RotationAnimation.Clockwise
            duration: 800
            loops: Animation.Infinite
            alwaysRunToEnd: true
        }
    }

    Image {
        id: buttonOff
        objectName: "ButtonOff"
        anchors.centerIn: spinner
        z: 4
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        source: "qrc:/Button-OFF.webp"
    }

    Image {
        id: buttonOn
        objectName: "ButtonOn"
        anchors.centerIn: spinner
        z: 5
        width: sourceSize.width * root.ratio
        height: sourceSize.height * root.ratio
        smooth: true
        opacity: 0
        source: "qrc:/Button-ON.webp"
    }

    // Only the round part of the button image reacts, and only there the cursor is a hand.
    MouseArea {
        id: buttonArea
        objectName: "ConnectButton"
        anchors.fill: buttonOff
        z: 6
        hoverEnabled: true

        function insideCircle(px, py) {
            const dx = px - width / 2
            const dy = py - height / 2
            const r = Math.min(width, height) / 2
            return dx * dx + dy * dy < r * r
        }

        cursorShape: containsMouse && insideCircle(mouseX, mouseY) ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: function(mouse) {
            if (insideCircle(mouse.x, mouse.y))
                root.connectButtonClicked()
        }

        activeFocusOnTab: true
        Keys.onPressed: function(event) {
            if (CGlobals.isPressKey(event)) {
                event.accepted = true
                root.connectButtonClicked()
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: root.connectionState === VCT.State.Disconnected ? CGlobals.translate("Connect")
                       : root.connectionState === VCT.State.Disconnecting ? CGlobals.translate("Disconnecting")
                       : CGlobals.translate("Disconnect")
        Accessible.onPressAction: root.connectButtonClicked()

        CFocusRing {
            objectName: "ConnectButtonFocusRing"
            spacing: -Math.min(buttonArea.width, buttonArea.height) * 0.1
            radius: width / 2
        }
    }

    ParallelAnimation {
        id: toOn
        objectName: "TransitionToConnected"
        onRunningChanged: internal.synchronize()
        NumberAnimation { target: buttonOff; property: "opacity"; from: 1; to: 0; duration: 600 }
        NumberAnimation { target: buttonOn; property: "opacity"; from: 0; to: 1; duration: 600 }
        NumberAnimation { target: backdropOff; property: "opacity"; from: 1; to: 0; duration: 600 }
        NumberAnimation { target: backdropOn; property: "opacity"; from: 0; to: 1; duration: 600 }
        NumberAnimation { target: regionMap; property: "opacity"; from: 0; to: 1; duration: 600 }
        RotationAnimation {
            target: regionMap; property: "rotation"; from: -120; to: 0; duration: 600
            direction: RotationAnimation.Clockwise
        }
    }

    ParallelAnimation {
        id: toOff
        objectName: "TransitionFromConnected"
        onRunningChanged: internal.synchronize()
        NumberAnimation { target: buttonOff; property: "opacity"; from: 0; to: 1; duration: 600 }
        NumberAnimation { target: buttonOn; property: "opacity"; from: 1; to: 0; duration: 600 }
        NumberAnimation { target: backdropOff; property: "opacity"; from: 0; to: 1; duration: 600 }
        NumberAnimation { target: backdropOn; property: "opacity"; from: 1; to: 0; duration: 600 }
        NumberAnimation { target: regionMap; property: "opacity"; from: 1; to: 0; duration: 600 }
        RotationAnimation {
            target: regionMap; property: "rotation"; from: 0; to: -120; duration: 600
            direction: RotationAnimation.Counterclockwise
        }
    }
}
