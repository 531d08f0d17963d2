import QtQuick 2.15
import globals 1.0
import widgets 1.0

CSubMenuBase {
    id: root

    screenName: CGlobals.privacyMenuName
    title: CGlobals.translate("Privacy")

    signal readPrivacyTermsClicked()
    signal revokeDataConsentClicked()

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 20

        Item {
            width: parent.width
            height: 30

            CText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: CGlobals.translate("Data consent")
            }

            Item {
                objectName: "ReadPrivacyTerms"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: linkRow.width
                height: linkRow.height

                Row {
                    id: linkRow
                    spacing: 12

                    CText {
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#B2FFFFFF"
                        text: CGlobals.translate("Read privacy terms")
                    }

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "qrc:/LinkGray.png"
                    }
                }

                CClickArea {
                    anchors.fill: parent
                    accessibleName: CGlobals.translate("Read privacy terms")
                    accessibleRole: Accessible.Link
                    onClicked: root.readPrivacyTermsClicked()
                }
            }
        }

        Item {
            width: parent.width
            height: 30

            CText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: CGlobals.translate("Privacy")
            }

            CFlatButton {
                objectName: "RevokeDataConsent"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: textItem.implicitWidth + 16
                background.color: "transparent"
                background.border.width: 0
                textItem.color: "#FF3363"
                text: CGlobals.translate("Revoke data consent")
                onClicked: root.revokeDataConsentClicked()
            }
        }
    }
}
