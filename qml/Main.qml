import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: root

    width: 800
    height: 600
    minimumWidth: 800
    maximumWidth: 800
    minimumHeight: 600
    maximumHeight: 600
    flags: Qt.FramelessWindowHint | Qt.Window
    color: "#1D1C21"
    visible: !isTrayMinimizedSet
    title: "CorvoVPN"
}
