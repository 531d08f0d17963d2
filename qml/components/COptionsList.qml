import QtQuick 2.15
import QtGraphicalEffects 1.15
import globals 1.0
import widgets 1.0

Item {
    id: root

    // Values 2 (products), 3 (EULA), 6 (get premium), 7 (change account), 8 (account details) and
    // 9 (log out) exist as well but are not offered in this build.
    property var options: [
        { "text": CGlobals.translate("About"), "value": 1 },
        { "text": CGlobals.translate("Terms of service"), "value": 10 },
        { "text": CGlobals.translate("Privacy"), "value": 4 },
        { "text": CGlobals.translate("Settings"), "value": 5 }
    ]
    // The entry the keyboard points at (-1: none); Up and Down move it, activateCurrent() picks it.
    property int currentIndex: -1
    signal delegateClicked(int value)

    function moveCurrent(step) {
        const count = root.options.length
        root.currentIndex = root.currentIndex < 0 ? (step > 0 ? 0 : count - 1)
                                                  : (root.currentIndex + step + count) % count
    }

    function activateCurrent() {
        if (root.currentIndex >= 0 && root.currentIndex < root.options.length)
            root.delegateClicked(root.options[root.currentIndex].value)
    }

    onVisibleChanged: root.currentIndex = -1

    Accessible.role: Accessible.PopupMenu
    Accessible.name: CGlobals.translate("Options")

    implicitWidth: 160
    implicitHeight: 166

    DropShadow {
        anchors.fill: background
        source: background
        verticalOffset: 8
        radius: 16
        samples: 32
        color: "#42000000"
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 8
        color: "#35333D"
        opacity: 0.5
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: "#000000"
        opacity: 0.2
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3

        Repeater {
            model: root.options

            Item {
                id: entry
                objectName: "OptionsEntry_" + modelData.value
                width: parent.width
                height: 40

                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.text
                Accessible.onPressAction: root.delegateClicked(modelData.value)

                CFocusRing {
                    x: 2
                    y: 2
                    width: entry.width - 4
                    height: entry.height - 4
                    radius: 5
                    visible: root.currentIndex === index
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 4
                    color: "#FFFFFF"
                    opacity: 0.06
                    visible: entryArea.containsMouse
                }

                CText {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: modelData.text
                }

                MouseArea {
                    id: entryArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.delegateClicked(modelData.value)
                }
            }
        }
    }
}
