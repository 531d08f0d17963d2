import QtQuick 2.15
import corvo 1.0
import globals 1.0
import widgets 1.0

// Connection status under the active-country row: the connected view (status, time, assigned IP) grows
// from the centre while the state is Connected; otherwise the status text and the public address show.
// The state comes from the backdrop's animation, so text and picture change together.
Item {
    id: root

    property int connectionState: VCT.State.Disconnected
    property string elapsedStr: "00:00:00"
    property string hostIp: ""
    property string hostCountryIso: ""
    property string assignedIp: ""

    implicitWidth: 352
    implicitHeight: 96

    QtObject {
        id: internal

        readonly property bool connected: root.connectionState === VCT.State.Connected

        function statusText(state) {
            switch (state) {
            case VCT.State.Disconnected: return CGlobals.translate("Disconnected")
            case VCT.State.Disconnecting: return CGlobals.translate("Disconnecting...")
            case VCT.State.Reconnecting: return CGlobals.translate("Reconnecting...")
            case VCT.State.Connecting: return CGlobals.translate("Connecting...")
            default: return ""
            }
        }
    }

    // ---- connected view ----
    Rectangle {
        id: connectedPanel
        objectName: "ConnectedView"
        anchors.horizontalCenter: parent.horizontalCenter
        height: root.height
        width: internal.connected ? root.width : 0
        radius: 7
        color: "#8035333D"
        clip: true
        visible: width > 0

        Behavior on width {
            SpringAnimation {
                spring: 2
                damping: 0.25
                duration: 600
                easing.type: Easing.InOutQuad
                alwaysRunToEnd: true
            }
        }

        // Laid out at full width and clipped by the growing panel.
        Item {
            x: (connectedPanel.width - width) / 2
            width: root.width
            height: root.height

            Item {
                id: connectedTopRow
                width: parent.width
                height: 52

                Image {
                    id: connectedIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/Connected.png"
                }

                CText {
                    font.weight: Font.DemiBold
                    objectName: "ConnectedText"
                    anchors.left: connectedIcon.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#72E3AD"
                    text: CGlobals.translate("Connected")
                }

                CText {
                    font.weight: Font.DemiBold
                    objectName: "ElapsedText"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.elapsedStr
                }
            }

            Rectangle {
                anchors.top: connectedTopRow.bottom
                width: parent.width
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#72E3AD" }
                    GradientStop { position: 1; color: "#002C2C2C" }
                }
            }

            Item {
                anchors.top: connectedTopRow.bottom
                anchors.topMargin: 1
                anchors.bottom: parent.bottom
                width: parent.width

                Image {
                    id: addressIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/WebAddress.png"
                }

                CText {
                    font.weight: Font.DemiBold
                    anchors.left: addressIcon.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: CGlobals.translate("Assigned IP")
                }

                CText {
                    font.weight: Font.DemiBold
                    objectName: "AssignedIpText"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#B2FFFFFF"
                    text: root.assignedIp
                }
            }
        }
    }

    // ---- not-connected view ----
    Item {
        id: statusContainer
        anchors.horizontalCenter: parent.horizontalCenter
        height: 52
        width: internal.connected ? 0 : root.width
        clip: true

        Behavior on width {
            SpringAnimation {
                spring: 2
                damping: 0.25
                duration: 600
                easing.type: Easing.InOutQuad
                alwaysRunToEnd: true
            }
        }

        CText {
            font.weight: Font.DemiBold
            objectName: "StatusText"
            anchors.centerIn: parent
            color: "#FF3363"
            opacity: internal.connected ? 0 : 1
            text: internal.statusText(root.connectionState)

            Behavior on opacity { NumberAnimation { duration: 100 } }
        }
    }

    Rectangle {
        anchors.top: statusContainer.bottom
        width: parent.width
        height: 1
        opacity: internal.connected ? 0 : 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: "#FFFF0066" }
            GradientStop { position: 1; color: "transparent" }
        }

        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    Item {
        id: addressContainer
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: statusContainer.bottom
        anchors.topMargin: 1
        anchors.bottom: parent.bottom
        width: internal.connected ? 0 : root.width
        clip: true

        Behavior on width {
            SpringAnimation {
                spring: 2
                damping: 0.25
                duration: 600
                easing.type: Easing.InOutQuad
                alwaysRunToEnd: true
            }
        }

        // Flag and address centred together as one group.
        CText {
            font.weight: Font.DemiBold
            id: hostIpText
            objectName: "HostIpText"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: hostFlag.width / 2
            color: "#B2FFFFFF"
            opacity: internal.connected ? 0 : 1
            text: root.hostIp

            Behavior on opacity { NumberAnimation { duration: 100 } }
        }

        CCountryFlagIcon {
            id: hostFlag
            objectName: "HostFlag"
            anchors.right: hostIpText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            iso: root.hostCountryIso
            visible: !internal.connected
            opacity: internal.connected ? 0 : 1

            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
}
