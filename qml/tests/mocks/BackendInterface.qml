pragma Singleton
import QtQuick 2.15

// Stand-in for the program's BackendInterface: plain properties the tests set directly.
QtObject {
    id: root

    property bool isInitialized: true
    property bool isUpToDate: true
    property var vpnStatus: status({})
    property string targetLocation: ""
    property string locationsSearchFilter: ""
    property int resetErrorStateCalls: 0

    readonly property ListModel allLocationsModel: ListModel {
        ListElement { iso: "US"; name: "United States of America"; sectionIdentifier: "1" }
        ListElement { iso: "DE"; name: "Germany"; sectionIdentifier: "1" }
        ListElement { iso: "GB"; name: "United Kingdom"; sectionIdentifier: "1" }
        ListElement { iso: "FR"; name: "France"; sectionIdentifier: "2" }
        ListElement { iso: "JP"; name: "Japan"; sectionIdentifier: "2" }
        ListElement { iso: "NL"; name: "Netherlands"; sectionIdentifier: "2" }
        ListElement { iso: "SE"; name: "Sweden"; sectionIdentifier: "2" }
        ListElement { iso: "CH"; name: "Switzerland"; sectionIdentifier: "2" }
    }
    readonly property ListModel searchLocationsModel: ListModel {}
    readonly property ListModel recentLocationsModel: ListModel {}

    // A VpnStatus value: the defaults of a disconnected service, overridden by `fields`.
    function status(fields) {
        return Object.assign({
            "state": 0,     // VCT.State.Disconnected (importing corvo here would import this file itself)
            "error": { "code": 0, "isUserInitiated": true },
            "lockedLocation": "",
            "statusReady": false,
            "statusIp": "",
            "statusCountryIso2": "",
            "statusContinent": "",
            "connectionDuration": "00:00:00"
        }, fields)
    }

    function resetErrorState() {
        ++root.resetErrorStateCalls
    }

    function reset() {
        root.resetErrorStateCalls = 0
        root.isInitialized = true
        root.vpnStatus = status({})
        root.targetLocation = ""
        root.locationsSearchFilter = ""
    }
}
