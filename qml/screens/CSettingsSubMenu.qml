import QtQuick 2.15
import corvo 1.0
import globals 1.0
import widgets 1.0
import UtilsQt 1.0

CSubMenuBase {
    id: root

    screenName: CGlobals.configMenuName
    title: CGlobals.translate("Settings")

    readonly property alias appAutoStartToggle: appToggle
    readonly property alias serviceAutoStartToggle: serviceToggle
    readonly property alias adminArea: adminArea
    readonly property alias serviceArea: serviceArea
    readonly property alias flickable: flickable
    readonly property bool _togglesEnabled: !BuildDetails.enableMergedMode
    readonly property string _appName: Qt.application.name

    Flickable {
        id: flickable
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: content.height + 50

        function scrollToEnd() {
            contentY = Math.max(0, contentHeight - height)
        }

        // Keep the part that is unfolding in view. The last step of an animation may land after its
        // running flag dropped, hence the extra scroll when an animation ends.
        onContentHeightChanged: {
            if (adminArea.animationRunning || serviceArea.animationRunning)
                scrollToEnd()
        }

        Connections {
            target: adminArea
            function onAnimationRunningChanged() {
                if (!adminArea.animationRunning)
                    flickable.scrollToEnd()
            }
        }

        Connections {
            target: serviceArea
            function onAnimationRunningChanged() {
                if (!serviceArea.animationRunning)
                    flickable.scrollToEnd()
            }
        }

        Column {
            id: content
            width: flickable.width

            Item { width: 1; height: 24 }

            CText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 263
                height: 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.weight: Font.DemiBold
                text: CGlobals.translate("Scan now to download our Premium VPN service on your mobile device")
            }

            Item { width: 1; height: 16 }

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                height: 160
                smooth: false
                source: "qrc:/DownloadQR.png"
            }

            Item { width: 1; height: 32 }

            CDivider {
                x: 24
                width: parent.width - 48
            }

            Item { width: 1; height: 32 }

            Item {
                x: 24
                width: parent.width - 48
                height: 20

                CText {
                    anchors.left: parent.left
                    anchors.right: appToggle.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    enabled: root._togglesEnabled
                    text: CGlobals.translate("Launch %1 during Windows startup").arg(root._appName)
                    DisabledVis {}
                }

                CToggleSwitch {
                    id: appToggle
                    objectName: "AppAutoStartToggle"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: root._togglesEnabled
                    checkedValue: StartupManager.appAutoStartEnabled
                    accessibleName: CGlobals.translate("Launch %1 during Windows startup").arg(root._appName)
                    onClicked: StartupManager.appAutoStartEnabled = !StartupManager.appAutoStartEnabled
                    DisabledVis {}
                }
            }

            Item { width: 1; height: 32 }

            CCollapsableArea {
                id: adminArea
                objectName: "AdminSettingsArea"
                x: 24
                width: parent.width - 48
                headingHeight: 20
                headingText: CGlobals.translate("%1 admin settings").arg(root._appName)

                Item { width: 1; height: 32 }

                CCollapsableArea {
                    id: serviceArea
                    objectName: "ServiceSettingsArea"
                    x: 24
                    width: parent.width - 24
                    headingHeight: 40
                    headingText: CGlobals.translate("Disable Corvo background services when %1 app is OFF").arg(root._appName)

                    Item { width: 1; height: 16 }

                    Item {
                        x: 24
                        width: parent.width - 24
                        height: 92

                        CText {
                            anchors.left: parent.left
                            anchors.right: serviceToggle.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            wrapMode: Text.WordWrap
                            enabled: root._togglesEnabled
                            text: CGlobals.translate("You\u2019re strongly recommended to leave this option ON to be able to use %1. This option could be used with Administrator role only.").arg(root._appName)
                            DisabledVis {}
                        }

                        CToggleSwitch {
                            id: serviceToggle
                            objectName: "ServiceAutoStartToggle"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: root._togglesEnabled
                            checkedValue: StartupManager.serviceAutoStartEnabled
                            accessibleName: CGlobals.translate("Start Corvo background services with the system")
                            onClicked: StartupManager.serviceAutoStartEnabled = !StartupManager.serviceAutoStartEnabled
                            DisabledVis {}
                        }
                    }

                    Item { width: 1; height: 32 }
                }
            }
        }
    }

    CScrollBar {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        target: flickable
    }
}
