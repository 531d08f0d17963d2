import QtQuick 2.15
import globals 1.0
import widgets 1.0

CPopupBase {
    id: root

    signal allowButtonClicked()
    signal declineButtonClicked()
    signal getPremiumClicked()

    readonly property string _appName: Qt.application.name

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 640
        height: scrollArea.height + bottomBar.height
        radius: 10
        color: "#202020"
        clip: true

        Rectangle {
            anchors.fill: scrollArea
            color: "#2C2C2C"
        }

        Flickable {
            id: scrollArea
            objectName: "ConsentScrollArea"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 485
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: textColumn.height + 48

            Column {
                id: textColumn
                x: 24
                y: 24
                width: scrollArea.width - 48
                spacing: 12

                CText {
                    width: parent.width
                    text: CGlobals.translate("Data consent for free usage")
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }

                Repeater {
                    model: [
                        CGlobals.translate("%1 is free for non-commercial use. In order to keep it that way we need your cooperation. By clicking I Accept below and continue with the installation process you allow us to:").arg(root._appName),
                        CGlobals.translate("Collect and process your online identifiers for the purpose of providing other users the ability to browse and access publicly available internet pages through your device, using your device's resources and bandwidth which may cause your device to operate slower."),
                        CGlobals.translate("Access and collect the following information:") + "\n"
                            + "\u2010 " + CGlobals.translate("Blocked Ads, Ads & Ads Engagement") + "\n"
                            + "\u2010 " + CGlobals.translate("IP and Locations & App usage") + "\n"
                            + "\u2010 " + CGlobals.translate("Web logs, browsing, content and history.") + "\n"
                            + CGlobals.translate("We will use this data to block unwanted ads and provide you with safe browsing features as further detailed in our privacy policy."),
                        CGlobals.translate("%1 runs in the background, updates will be automatically download to your device from time to time, subjected to the terms of service. Get Premium to avoid data usage").arg(root._appName),
                        CGlobals.translate("%1 runs in the background, updates will be automatically download to your device from time to time, subjected to the terms of service.").arg(root._appName)
                    ]

                    CText {
                        width: textColumn.width
                        text: modelData
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 20
                        wrapMode: Text.WordWrap
                    }
                }

                CText {
                    objectName: "GetPremiumLink"
                    text: CGlobals.translate("Get Premium to avoid data usage")
                    color: "#99EBFF"
                    font.underline: true

                    CClickArea {
                        anchors.fill: parent
                        accessibleName: parent.text
                        accessibleRole: Accessible.Link
                        onClicked: root.getPremiumClicked()
                    }
                }

                CText {
                    width: textColumn.width
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    wrapMode: Text.WordWrap
                    text: "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum."
                }
            }
        }

        CScrollBar {
            anchors.right: scrollArea.right
            anchors.top: scrollArea.top
            anchors.bottom: scrollArea.bottom
            anchors.margins: 2
            target: scrollArea
        }

        Rectangle {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: scrollArea.bottom
            height: 90
            color: "#202020"

            Rectangle {
                objectName: "AllowButton"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                width: 272
                height: 32
                radius: 4
                color: "#5DDFA1"
                border.width: 1
                border.color: "#19FFFFFF"

                CText {
                    anchors.centerIn: parent
                    text: CGlobals.translate("Allow")
                    color: "#000000"
                }

                CClickArea {
                    anchors.fill: parent
                    accessibleName: CGlobals.translate("Allow")
                    onClicked: root.allowButtonClicked()
                }
            }

            CFlatButton {
                objectName: "DeclineButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                width: 272
                height: 32
                text: CGlobals.translate("Decline")
                onClicked: root.declineButtonClicked()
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
