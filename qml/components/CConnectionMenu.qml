import QtQuick 2.15
import corvo 1.0
import globals 1.0
import widgets 1.0

// Connection status under the active-country row. A plain status view for now; the animated
// connected / not-connected panels land with the connection work on the same interface.
Item {
    id: root

    property int connectionState: VCT.State.Disconnected
    property string elapsedStr: "00:00:00"
    property string hostIp: ""
    property string hostCountryIso: ""
    property string assignedIp: ""

    readonly property bool _connected: root.connectionState === VCT.State.Connected

    implicitWidth: 352
    implicitHeight: 96

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: "#8035333D"
        visible: root._connected
    }

    Item {
        id: topRow
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52

        CText {
            anchors.centerIn: parent
            visible: !root._connected
            font.weight: Font.DemiBold
            color: "#FF3363"
            text: [CGlobals.translate("Disconnected"), CGlobals.translate("Connecting..."), "",
                   CGlobals.translate("Disconnecting..."), CGlobals.translate("Reconnecting...")][root.connectionState] || ""
        }

        Image {
            id: connectedIcon
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: root._connected
            source: "qrc:/Connected.png"
        }

        CText {
            anchors.left: connectedIcon.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: root._connected
            font.weight: Font.DemiBold
            color: "#72E3AD"
            text: CGlobals.translate("Connected")
        }

        CText {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: root._connected
            font.weight: Font.DemiBold
            text: root.elapsedStr
        }
    }

    Rectangle {
        anchors.top: topRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root._connected ? "#72E3AD" : "transparent" }
            GradientStop { position: 0.5; color: root._connected ? "#3672E3AD" : "#FFFF0066" }
            GradientStop { position: 1; color: root._connected ? "#002C2C2C" : "transparent" }
        }
    }

    Row {
        anchors.top: topRow.bottom
        anchors.topMargin: 1
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: root._connected ? undefined : parent.horizontalCenter
        anchors.left: root._connected ? parent.left : undefined
        anchors.leftMargin: 20
        spacing: 12

        CCountryFlagIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            visible: !root._connected
            iso: root.hostCountryIso
        }

        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: root._connected
            source: "qrc:/WebAddress.png"
        }

        CText {
            anchors.verticalCenter: parent.verticalCenter
            visible: root._connected
            font.weight: Font.DemiBold
            text: CGlobals.translate("Assigned IP")
        }

        CText {
            anchors.verticalCenter: parent.verticalCenter
            font.weight: Font.DemiBold
            color: "#B2FFFFFF"
            text: root._connected ? root.assignedIp : root.hostIp
        }
    }
}
