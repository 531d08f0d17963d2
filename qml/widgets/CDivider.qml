import QtQuick 2.15

Rectangle {
    implicitWidth: 200
    implicitHeight: 1
    color: "#757575"
    opacity: 0.4
}
