import QtQuick 2.15
import globals 1.0
import widgets 1.0

CPopupBase {
    id: root

    signal contactUsClicked()
    signal tryAgainClicked()

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 360
        height: 188
        radius: 10
        color: "#202020"
        clip: true

        Rectangle {
            id: top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 108
            radius: 10
            color: "#2C2C2C"

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }

            CText {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                text: CGlobals.translate("Failed to load locations")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            CText {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 12
                anchors.bottomMargin: 23
                text: CGlobals.translate("Please check your connection and try again.")
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                wrapMode: Text.WordWrap
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: top.bottom
            height: 1
            color: "#1A000000"
        }

        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 24
            spacing: 8

            CFlatButton {
                objectName: "ContactUsButton"
                width: (parent.width - parent.spacing) / 2
                height: parent.height
                text: CGlobals.translate("Contact us")
                onClicked: root.contactUsClicked()
            }

            CFlatButton {
                objectName: "TryAgainButton"
                width: (parent.width - parent.spacing) / 2
                height: parent.height
                text: CGlobals.translate("Try again")
                onClicked: root.tryAgainClicked()
            }
        }
    }

    Rectangle {
        anchors.fill: panel
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: "#66757575"
    }
}
