import QtQuick 2.15

Rectangle {
    width: 238
    height: 1
    color: "#15FFFFFF"
}
