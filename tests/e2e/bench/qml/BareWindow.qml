import QtQuick 2.15
import QtQuick.Window 2.15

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
}
