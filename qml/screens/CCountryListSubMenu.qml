import QtQuick 2.15
import QtQuick.Controls 1.0 as Controls1
import QtQuick.Controls 2.15
import corvo 1.0
import components 1.0
import globals 1.0
import widgets 1.0

// First page of the right half: search, the recent / all tabs and the location list.
Item {
    id: root

    readonly property string screenName: CGlobals.countryListMenuName
    readonly property bool searchIsActive: searchField.text !== ""
    readonly property string activeCountry: list.activeCountryIso
    readonly property string selectedCountry: list.selectedCountryIso
    // While connected or busy the page is locked: no click reaches it, and the keyboard skips it too.
    readonly property bool locked: BackendInterface.vpnStatus.state !== VCT.State.Disconnected

    implicitWidth: 400
    implicitHeight: 600

    QtObject {
        id: internal

        property bool showAllLocations: true

        // Model and section headers are decided together: [model, headers].
        readonly property var listSource: root.searchIsActive ? [BackendInterface.searchLocationsModel, false]
                                        : internal.showAllLocations ? [BackendInterface.allLocationsModel, true]
                                        : [BackendInterface.recentLocationsModel, false]

        onListSourceChanged: list.showModel(listSource[0], listSource[1])
        onShowAllLocationsChanged: (showAllLocations ? allTab : recentTab).setChecked()
    }

    Component.onCompleted: list.showModel(internal.listSource[0], internal.listSource[1])

    // ---- above the divider: search ----
    CTextInput {
        id: searchField
        objectName: "SearchField"
        anchors.left: parent.left
        anchors.leftMargin: 23
        anchors.right: searchIcon.left
        anchors.rightMargin: 23
        anchors.verticalCenter: searchIcon.verticalCenter
        visible: internal.showAllLocations
        enabled: !root.locked
        placeholderText: CGlobals.translate("Type to search...")
        accessibleName: CGlobals.translate("Search locations")

        onTextChanged: {
            BackendInterface.locationsSearchFilter = searchField.text
            list.positionViewAtBeginning()
        }
    }

    Image {
        id: searchIcon
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: divider.top
        anchors.bottomMargin: 24
        width: 22
        height: 22
        source: "qrc:/Search.png"
        visible: searchField.visible && searchField.text === ""
    }

    Button {
        id: eraseButton
        objectName: "EraseSearchButton"
        anchors.centerIn: searchIcon
        width: 24
        height: 24
        flat: true
        padding: 0
        visible: searchField.visible && searchField.text !== ""
        enabled: !root.locked
        Accessible.name: CGlobals.translate("Clear search")
        background: Item {}
        contentItem: Image {
            fillMode: Image.Pad
            source: "qrc:/Erase.png"
        }
        onClicked: searchField.clear()
    }

    CDivider {
        id: divider
        y: 160
        width: parent.width
    }

    // ---- below the divider: tabs, list, no-results view ----
    Controls1.ExclusiveGroup {
        id: tabGroup
    }

    Rectangle {
        id: tabBar
        objectName: "LocationTabs"
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        height: 40
        radius: 7
        color: "#8035333D"
        // Hidden but keeping its place (the anchors stay), so the list does not jump while searching.
        visible: !root.searchIsActive

        CTabBarButton {
            id: recentTab
            objectName: "RecentTab"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width / 2
            exclusiveGroup: tabGroup
            activeFocusOnTab: !root.locked
            text: CGlobals.translate("Recent locations")
            onClicked: {
                recentTab.forceActiveFocus()
                internal.showAllLocations = false
            }
        }

        CTabBarButton {
            id: allTab
            objectName: "AllTab"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width / 2
            exclusiveGroup: tabGroup
            // The group keeps exactly one tab checked; showAllLocations moves it (see internal).
            checked: true
            activeFocusOnTab: !root.locked
            text: CGlobals.translate("All locations")
            onClicked: {
                allTab.forceActiveFocus()
                internal.showAllLocations = true
            }
        }
    }

    CText {
        objectName: "SearchResultsTitle"
        anchors.top: divider.bottom
        anchors.topMargin: 34
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        visible: root.searchIsActive && list.count > 0
        font.pixelSize: 16
        font.weight: Font.DemiBold
        text: CGlobals.translate("Search results")
    }

    CCountryList {
        id: list
        objectName: "CountryList"
        anchors.top: tabBar.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 24
        allLocationsModel: BackendInterface.allLocationsModel
        activeCountryIso: BackendInterface.vpnStatus.lockedLocation
        locked: root.locked
    }

    CScrollBar {
        anchors.right: parent.right
        anchors.top: divider.bottom
        anchors.topMargin: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        target: list
    }

    CNoSearchResultsMenu {
        objectName: "NoSearchResults"
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.searchIsActive && list.count === 0
        onClearResultsButtonClicked: searchField.clear()
    }

    // While connected or busy the list is locked; the window can still be dragged from it.
    Rectangle {
        objectName: "ListLockOverlay"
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
