import QtQuick 2.15
import globals 1.0

Item {
    id: root

    property string iso: ""
    readonly property string unknownFlag: "qrc:/flags/ic_flag_unknown.webp"

    implicitWidth: 32
    implicitHeight: 32

    Image {
        id: flag
        anchors.fill: parent
        smooth: true
        mipmap: true
        source: root.iso ? CGlobals.countryISOToIcon(root.iso) : root.unknownFlag
    }

    // A code without a picture gets the unknown flag on top instead of an empty spot.
    Image {
        anchors.fill: parent
        smooth: true
        mipmap: true
        visible: flag.status === Image.Error
        source: visible ? root.unknownFlag : ""
    }
}
