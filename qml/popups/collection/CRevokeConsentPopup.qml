import QtQuick 2.15
import globals 1.0
import widgets 1.0

CPopupBase {
    id: root

    signal revokeConsentClicked()
    signal viewPremiumOptionsClicked()

    Rectangle {
        anchors.centerIn: parent
        width: 352
        height: 299
        radius: 4
        color: "#35333D"

        CText {
            id: header
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 40
            text: CGlobals.translate("Revoke data consent")
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        CText {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
            text: CGlobals.translate("We are unable to provide you with a free service if you revoke the data consent. Alternatively, you can sign up for a premium version.")
        }

        CFlatButton {
            objectName: "ViewPremiumButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: revokeButton.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 21
            icon.source: "qrc:/Link.png"
            text: CGlobals.translate("View Premium options")
            onClicked: root.viewPremiumOptionsClicked()
        }

        CFlatButton {
            id: revokeButton
            objectName: "RevokeButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            text: CGlobals.translate("Revoke consent")
            textItem.color: "#FF3363"
            onClicked: root.revokeConsentClicked()
        }
    }
}
