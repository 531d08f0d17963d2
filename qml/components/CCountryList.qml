import QtQuick 2.15
import QtQml 2.15
import globals 1.0
import widgets 1.0

// The list of locations. Simple selection for now (the active location, else "US", else the first
// row); the full selection rules with section headers land with the location-list work.
ListView {
    id: root

    property string activeCountryIso: ""
    property string selectedCountryIso: ""
    property bool showSections: false
    property var allLocationsModel: null

    QtObject {
        id: internal
        property bool autoselected: true

        function autoselect() {
            if (!autoselected && root.selectedCountryIso !== "")
                return
            const codes = []
            for (let row = 0; row < isoReader.count; ++row) {
                const reader = isoReader.objectAt(row)
                if (reader)
                    codes.push(reader.iso)
            }
            if (root.activeCountryIso && codes.indexOf(root.activeCountryIso) >= 0)
                root.selectedCountryIso = root.activeCountryIso
            else if (codes.indexOf("US") >= 0)
                root.selectedCountryIso = "US"
            else
                root.selectedCountryIso = codes.length > 0 ? codes[0] : ""
        }
    }

    // Reads the "iso" role of every row of the selection model, whatever kind of model it is.
    Instantiator {
        id: isoReader
        model: root.allLocationsModel
        delegate: QtObject {
            readonly property string iso: model.iso
        }
        onObjectAdded: internal.autoselect()
        onObjectRemoved: internal.autoselect()
    }

    onActiveCountryIsoChanged: internal.autoselect()

    clip: true
    boundsBehavior: Flickable.StopAtBounds

    delegate: Item {
        id: row

        readonly property bool selected: model.iso === root.selectedCountryIso

        width: ListView.view ? ListView.view.width : 0
        height: 48

        Rectangle {
            anchors.fill: parent
            radius: 7
            visible: !row.selected && rowArea.containsMouse
            color: "#8043414E"
        }

        Rectangle {
            anchors.fill: parent
            radius: 7
            visible: row.selected
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#4DFF3363" }
                GradientStop { position: 1; color: "#26FF3363" }
            }
        }

        CCountryFlagIcon {
            id: flag
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            iso: model.iso
        }

        CText {
            anchors.left: flag.right
            anchors.leftMargin: 14
            anchors.right: badge.visible ? badge.left : parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: model.name
        }

        Rectangle {
            id: badge
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: model.iso === root.activeCountryIso
            height: 28
            width: badgeText.implicitWidth + 24
            radius: 16
            color: "#E5005C"

            CText {
                id: badgeText
                anchors.centerIn: parent
                text: CGlobals.translate("ACTIVE")
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }

        MouseArea {
            id: rowArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                internal.autoselected = false
                root.selectedCountryIso = model.iso
            }
        }
    }
}
