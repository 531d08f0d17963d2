import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.labs.platform 1.1 as Platform
import components 1.0
// (globals is left out: its singleton needs the program's own C++ module.)
import popups 1.0
import screens 1.0
import widgets 1.0

Window {
    width: 800
    height: 600
    visible: true
    color: "#1D1C21"

    // Turns while `turning` is set (the benchmark sets it through the inspection probe).
    Rectangle {
        id: box
        objectName: "Turning"
        property bool turning: false
        anchors.centerIn: parent
        width: 160
        height: 160
        color: "#FF3363"

        RotationAnimation on rotation {
            running: box.turning
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
        }
    }

    Platform.SystemTrayIcon {
        id: tray
        tooltip: "baseline"
    }

    // As in the client: the picture is given once the icon exists, then it is shown.
    Component.onCompleted: {
        tray.icon.source = "qrc:/corvovpn-gui.png"
        tray.show()
    }
}
