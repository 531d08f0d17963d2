import QtQuick 2.15
import corvo 1.0
import components 1.0
import globals 1.0
import widgets 1.0

// First page of the right half: the location list. This version shows all locations and keeps the
// selection; search, tabs and the recent list land with the location-list work on this same page
// (its interface below is the final one).
Item {
    id: root

    readonly property string screenName: CGlobals.countryListMenuName
    readonly property bool searchIsActive: false
    readonly property string activeCountry: list.activeCountryIso
    readonly property string selectedCountry: list.selectedCountryIso

    implicitWidth: 400
    implicitHeight: 600

    CText {
        x: 23
        y: 110
        font.pixelSize: 20
        font.weight: Font.DemiBold
        text: CGlobals.translate("All locations")
    }

    CDivider {
        id: divider
        y: 160
        width: parent.width
    }

    CCountryList {
        id: list
        objectName: "CountryList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        anchors.topMargin: 16
        model: BackendInterface.allLocationsModel
        allLocationsModel: BackendInterface.allLocationsModel
        activeCountryIso: BackendInterface.vpnStatus.lockedLocation
    }

    CScrollBar {
        anchors.right: parent.right
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        target: list
    }

    // While connected or busy the list is locked; the window can still be dragged from it.
    Rectangle {
        anchors.fill: parent
        color: "#1D1C21"
        opacity: 0.64
        visible: BackendInterface.vpnStatus.state !== VCT.State.Disconnected

        CWindowDragArea {
            anchors.fill: parent
            hoverEnabled: true
        }
    }
}
