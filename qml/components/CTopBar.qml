import QtQuick 2.15
import globals 1.0
import widgets 1.0

Item {
    id: root

    signal closeButtonClicked()
    signal minimizeButtonClicked()

    implicitWidth: 400
    implicitHeight: 48

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        layoutDirection: Qt.RightToLeft

        CTopBarButton {
            objectName: "CloseButton"
            source: "qrc:/StatusBarClose.png"
            accessibleName: CGlobals.translate("Close")
            onClicked: root.closeButtonClicked()
        }

        CTopBarButton {
            objectName: "MinimizeButton"
            source: "qrc:/StatusBarMinimize.png"
            accessibleName: CGlobals.translate("Minimize")
            onClicked: root.minimizeButtonClicked()
        }
    }
}
