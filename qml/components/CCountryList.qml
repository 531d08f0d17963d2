import QtQuick 2.15
import QtQml 2.15
import UtilsQt 1.0
import globals 1.0
import widgets 1.0

// The list of locations and the one selected location. The selection is computed from
// `allLocationsModel` only, so it survives tab switches and searches (which change `model`).
ListView {
    id: root

    property string activeCountryIso: ""
    property string selectedCountryIso: ""
    property bool showSections: false
    property var allLocationsModel: null
    // No pick from the keyboard (the mouse is kept out by an overlay), and out of the Tab chain.
    property bool locked: false
    // The "iso" code of the row the keyboard points at.
    readonly property string currentIso: root.currentItem ? root.currentItem.iso : ""

    // Shows `newModel`, with or without section headers. The model is cleared first so that a switch
    // always rebuilds the sections with the header delegate that belongs to the new model.
    function showModel(newModel, sections) {
        root.model = null
        root.showSections = sections
        root.model = newModel
    }

    LoggingCategory {
        id: toolsLog
        name: "QML-ListModelTools"
        defaultLogLevel: LoggingCategory.Debug
    }

    QtObject {
        id: internal

        // The current selection was made by the rules (not by the user nor by the active location).
        property bool autoselected: true
        // The category receives its name when it is completed; the model is attached only after that
        // (see Component.onCompleted), so no record is written through a nameless category.
        property bool ready: false
    }

    ListModelTools {
        id: tools

        model: internal.ready ? root.allLocationsModel : null

        onModelChanged: {
            if (!internal.ready)
                return
            console.log(toolsLog, "ListModelTools::onModelChanged")
            selection.selectCountryFrom(selection.allCodes(), true)
        }
        onModelReset: {
            console.log(toolsLog, "ListModelTools::onModelReset")
            selection.selectCountryFrom(selection.allCodes(), true)
        }
        onBeforeRemoved: function(index1, index2) {
            console.log(toolsLog, "ListModelTools::onBeforeRemoved(" + index1 + ", " + index2 + ")")
            if (root.selectedCountryIso === "")
                return
            const codes = selection.allCodes()
            if (codes.slice(index1, index2 + 1).indexOf(root.selectedCountryIso) < 0)
                return
            selection.selectCountryFrom(codes.slice(0, index1).concat(codes.slice(index2 + 1)), true)
        }
        onChanged: function(index1, index2) {
            console.log(toolsLog, "ListModelTools::onChanged(" + index1 + ", " + index2 + ")")
            if (root.selectedCountryIso !== "")
                return
            selection.selectCountryFrom(selection.hasOneColumn() ? selection.codes(tools.collectData("iso", index1, index2)) : [], true)
        }
        onInserted: function(index1, index2) {
            console.log(toolsLog, "ListModelTools::onInserted(" + index1 + ", " + index2 + ")")
            if (root.selectedCountryIso !== "" && !internal.autoselected)
                return
            selection.selectCountryFrom(selection.allCodes(), true)
        }
    }

    QtObject {
        id: selection

        function hasOneColumn() {
            return tools.model !== null && tools.model.columnCount() === 1
        }

        // Rows of a model replica read as nothing until their data has come: "" for those.
        function codes(values) {
            return values.map(function(value) { return typeof value === "string" ? value : "" })
        }

        // The "iso" codes of all rows in order; none for a model that is not a plain list.
        function allCodes() {
            return hasOneColumn() ? codes(tools.collectData("iso")) : []
        }

        function select(iso, byRules) {
            internal.autoselected = byRules
            root.selectedCountryIso = iso
        }

        function selectCountryFrom(available, canDelay) {
            console.log(toolsLog, "ListModelTools->selectCountryFrom(" + available.length + "..., " + canDelay + ")")
            const active = root.activeCountryIso
            const selected = root.selectedCountryIso
            const activeAvailable = active !== "" && available.indexOf(active) >= 0
            const reselect = internal.autoselected && activeAvailable && active !== selected

            if (!reselect && selected !== "" && available.indexOf(selected) >= 0)
                return
            if (activeAvailable)
                select(active, false)
            else if (available.indexOf("US") >= 0)
                select("US", true)
            else if (canDelay)
                retryTimer.start()      // the list may still be arriving: do not fix the first row yet
            else
                select(available.find(function(code) { return code !== "" }) || "", true)
        }

        function tryReselect() {
            console.log(toolsLog, "ListModelTools->tryReselect")
            selectCountryFrom(allCodes(), false)
        }
    }

    Timer {
        id: retryTimer
        interval: 10
        repeat: false
        onTriggered: selection.tryReselect()
    }

    // Before completion the model is not attached yet; attaching it applies the active code too.
    onActiveCountryIsoChanged: {
        if (internal.ready && internal.autoselected)
            selection.tryReselect()
    }

    Component.onCompleted: internal.ready = true

    // The keyboard: Tab reaches the list, the arrow keys move the current row (ListView's own key
    // navigation), Enter or Space picks it.
    activeFocusOnTab: !root.locked
    keyNavigationWraps: false
    onActiveFocusChanged: {
        if (root.activeFocus && root.currentIndex < 0 && root.count > 0)
            root.currentIndex = 0
    }
    Keys.onPressed: function(event) {
        if (CGlobals.isPressKey(event) && !root.locked && root.currentItem) {
            event.accepted = true
            selection.select(root.currentItem.iso, false)
        }
    }
    Accessible.role: Accessible.List
    Accessible.name: CGlobals.translate("Locations")

    clip: true
    boundsBehavior: Flickable.StopAtBounds

    section.property: "sectionIdentifier"
    section.criteria: ViewSection.FullString
    section.delegate: root.showSections ? sectionHeader : null

    Component {
        id: sectionHeader

        Item {
            id: header

            // Only the header at the very top goes without the space above it.
            property bool first: false
            readonly property bool nearTop: header.y - root.contentY < 10

            function updateFirst() {
                if (root.atYBeginning)
                    header.first = header.nearTop
            }

            objectName: "SectionHeader_" + section
            width: root.width
            height: 36 + (header.first ? 0 : 24)

            onNearTopChanged: header.updateFirst()
            Component.onCompleted: header.updateFirst()

            Connections {
                target: root
                function onAtYBeginningChanged() { header.updateFirst() }
            }

            CText {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                text: section === "1" ? CGlobals.translate("Top locations") : CGlobals.translate("All locations")
            }
        }
    }

    delegate: Item {
        id: row

        // Rows whose data has not come yet (a model replica after a reset) show nothing.
        readonly property string iso: model.iso !== undefined ? model.iso : ""
        readonly property bool selected: row.iso === root.selectedCountryIso
        readonly property bool active: row.iso === root.activeCountryIso

        objectName: "CountryRow_" + row.iso
        width: ListView.view ? ListView.view.width : 0
        height: 48

        Accessible.role: Accessible.ListItem
        Accessible.name: row.active ? CGlobals.translate("%1, active").arg(model.name || "") : (model.name || "")
        Accessible.selectable: true
        Accessible.selected: row.selected
        Accessible.onPressAction: selection.select(row.iso, false)

        CFocusRing {
            objectName: "RowFocusRing"
            spacing: -1
            radius: 7
            visible: row.ListView.isCurrentItem && root.activeFocus
        }

        Rectangle {
            anchors.fill: parent
            radius: 7
            visible: !row.selected && rowArea.containsMouse
            color: "#8043414E"
        }

        Rectangle {
            objectName: "SelectedBackground"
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
            iso: row.iso
        }

        CText {
            anchors.left: flag.right
            anchors.leftMargin: 14
            anchors.right: badge.visible ? badge.left : parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: model.name !== undefined ? model.name : ""
        }

        Rectangle {
            id: badge
            objectName: "ActiveBadge"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: row.active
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
            onClicked: selection.select(row.iso, false)
        }
    }
}
