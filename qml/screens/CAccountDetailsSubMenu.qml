import QtQuick 2.15
import globals 1.0
import widgets 1.0

CSubMenuBase {
    id: root

    screenName: CGlobals.accountDetailsMenuName
    title: CGlobals.translate("Account details")

    signal manageAccountClicked()
    signal logoutClicked()

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 20

        Repeater {
            model: [
                { "icon": "qrc:/Email.png", "label": CGlobals.translate("Email"), "value": "user@example.invalid" },
                { "icon": "qrc:/Subscription.png", "label": CGlobals.translate("Subscription"), "value": CGlobals.translate("Free") },
                { "icon": "qrc:/Key.png", "label": CGlobals.translate("Key"), "value": CGlobals.translate("Value") }
            ]

            Item {
                width: parent.width
                height: 20

                CTextOneLeftIcon {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    iconSource: modelData.icon
                    text: modelData.label
                }

                CText {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#B2FFFFFF"
                    text: modelData.value
                }
            }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 16

        CFlatButton {
            width: parent.width
            height: 30
            icon.source: "qrc:/Link.png"
            text: CGlobals.translate("Manage account")
            onClicked: {
                console.log("manage account button clicked")
                root.manageAccountClicked()
            }
        }

        CFlatButton {
            width: parent.width
            height: 30
            icon.source: "qrc:/Logout.png"
            text: CGlobals.translate("Log out")
            onClicked: root.logoutClicked()
        }
    }
}
