import QtQuick 2.15
import globals 1.0

Text {
    font.family: CGlobals.fontName
    font.pixelSize: 14
    color: "#FFFFFF"
}
