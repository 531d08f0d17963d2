import QtQuick 2.15
import globals 1.0

Item {
    id: root

    property alias icon: flag
    property int spacing: 16
    property string activeCountryISO: ""
    signal clicked()

    implicitWidth: 252
    implicitHeight: 56

    Accessible.role: Accessible.StaticText
    Accessible.name: CGlobals.translate("Location: %1").arg(CGlobals.countryISOToName(root.activeCountryISO) || "-")

    Rectangle {
        anchors.fill: parent
        radius: 7
        opacity: 0.5
        color: mouseArea.containsMouse ? "#43414E" : "#35333F"
    }

    CCountryFlagIcon {
        id: flag
        width: 32
        height: 32
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        iso: root.activeCountryISO
    }

    CText {
        anchors.left: flag.right
        anchors.leftMargin: root.spacing
        anchors.right: arrow.left
        anchors.rightMargin: root.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: CGlobals.countryISOToName(root.activeCountryISO)
        font.pixelSize: 20
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    Image {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/NextArrow.png"
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
