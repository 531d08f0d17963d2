import QtQuick 2.15
import QtGraphicalEffects 1.15
import globals 1.0
import popups 1.0
import widgets 1.0

Rectangle {
    id: root

    readonly property alias dataConsentPopup: dataConsentPopup

    color: "#1D1C21"

    // ---- left half ----
    Item {
        id: leftHalf
        width: 400
        height: parent.height
        clip: true

        RadialGradient {
            x: 0
            y: 229 - height / 2
            width: 800
            height: 800
            opacity: 0.7
            horizontalOffset: -width * 0.75
            horizontalRadius: 800
            verticalRadius: 800
            gradient: Gradient {
                GradientStop { position: 0; color: "#BF75EDFD" }
                GradientStop { position: 0.5; color: "transparent" }
            }
        }

        RadialGradient {
            x: leftHalf.width - width
            y: 347 - height / 2
            width: 1000
            height: 1000
            horizontalOffset: width * 0.75
            horizontalRadius: 1000
            verticalRadius: 750
            gradient: Gradient {
                GradientStop { position: 0; color: "#D62E71" }
                GradientStop { position: 0.5; color: "transparent" }
            }
        }

        Image {
            id: logo
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            source: "qrc:/Logo.png"
        }

        CText {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: logo.bottom
            anchors.topMargin: 56
            width: 230
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 32
            font.pixelSize: 24
            font.weight: Font.DemiBold
            text: CGlobals.translate("Unlock fast, secure and private browsing")
        }

        Image {
            id: earth
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 - 32
            source: "qrc:/HomeScreenEarth.png"
        }

        Image {
            anchors.centerIn: earth
            source: "qrc:/HomeScreenRobot.png"
        }

        Rectangle {
            objectName: "SignInButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            anchors.bottomMargin: 40
            height: 48
            radius: 24
            color: "#FFFFFF"

            CText {
                anchors.centerIn: parent
                color: "#000000"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                text: CGlobals.translate("Sign in")
            }

            CClickArea {
                anchors.fill: parent
                accessibleName: CGlobals.translate("Sign in")
                focusRing.radius: height / 2
                onClicked: console.log("Sign in clicked")
            }
        }
    }

    // ---- right half ----
    Item {
        x: 400
        width: parent.width - x
        height: parent.height

        CText {
            id: question
            anchors.horizontalCenter: parent.horizontalCenter
            y: 170
            font.pixelSize: 24
            font.weight: Font.DemiBold
            text: CGlobals.translate("Don't have an account?")
        }

        Column {
            id: benefits
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: question.bottom
            anchors.leftMargin: 88
            anchors.rightMargin: 88
            anchors.topMargin: 40
            spacing: 8

            Repeater {
                model: [
                    CGlobals.translate("Premium fast browsing"),
                    CGlobals.translate("80 Server Locations"),
                    CGlobals.translate("No marketing data sharing"),
                    CGlobals.translate("Connect over multiple devices")
                ]

                CTextOneLeftIcon {
                    iconSource: "qrc:/Crown.png"
                    text: modelData
                    font.letterSpacing: 0.25
                }
            }
        }

        Rectangle {
            id: premiumButton
            objectName: "GetPremiumButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: benefits.bottom
            anchors.leftMargin: 73
            anchors.rightMargin: 73
            anchors.topMargin: 40
            height: 48
            radius: 24
            color: "#19FFFFFF"

            CText {
                anchors.centerIn: parent
                font.pixelSize: 18
                font.weight: Font.DemiBold
                text: CGlobals.translate("Get Premium")
            }

            CClickArea {
                anchors.fill: parent
                accessibleName: CGlobals.translate("Get Premium")
                focusRing.radius: height / 2
                onClicked: console.log("Get premium clicked")
            }
        }

        CText {
            objectName: "ContinueFreeLink"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: premiumButton.bottom
            anchors.topMargin: 24
            font.underline: true
            text: CGlobals.translate("Continue free")

            CClickArea {
                anchors.fill: parent
                accessibleName: CGlobals.translate("Continue free")
                accessibleRole: Accessible.Link
                onClicked: {
                    console.log("Continue free clicked")
                    dataConsentPopup.show()
                }
            }
        }
    }

    // Drawn over the seam so that both halves keep their full 400 px.
    CDivider {
        x: 400
        width: 1
        height: parent.height
    }

    CPopup {
        id: dataConsentPopup
        name: "HOME_SCREEN_DATA_CONSENT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CDataConsentPopup.qml"
        priority: CGlobals.dataConsentPriority
        property var content: null
        onShown: function(popupContent) { content = popupContent }
    }

    Connections {
        target: dataConsentPopup.content
        ignoreUnknownSignals: true
        function onAllowButtonClicked() {
            dataConsentPopup.content.closePopup()
            goToMainScreen()
        }
        function onDeclineButtonClicked() { dataConsentPopup.content.closePopup() }
        function onGetPremiumClicked() { dataConsentPopup.content.closePopup() }
    }
}
