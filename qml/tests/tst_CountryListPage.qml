import QtQuick 2.15
import QtTest 1.15
import corvo 1.0

// The location page: search with its no-results view, the tabs, and the lock while connected.
TestCase {
    id: testCase
    name: "CountryListPage"
    when: windowShown
    visible: true
    width: 400
    height: 600

    property var page: null

    function init() {
        BackendInterface.reset()
        BackendInterface.searchLocationsModel.clear()
        const component = Qt.createComponent("qrc:/screens/CCountryListSubMenu.qml")
        compare(component.status, Component.Ready, component.errorString())
        page = createTemporaryObject(component, testCase, { "width": 400, "height": 600 })
        verify(page)
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function typeSearch(text) {
        mouseClick(item("SearchField"))
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
        compare(BackendInterface.locationsSearchFilter, text)
    }

    function test_fullListWithHeadersAndUsSelected() {
        const list = item("CountryList")
        compare(list.model, BackendInterface.allLocationsModel)
        compare(list.count, BackendInterface.allLocationsModel.count)
        tryVerify(function() { return findChild(list, "SectionHeader_1") !== null })
        tryCompare(page, "selectedCountry", "US")
        verify(item("LocationTabs").visible)
        verify(!item("NoSearchResults").visible)
    }

    function test_searchWithoutMatchAndClear() {
        const list = item("CountryList")
        typeSearch("zz")
        verify(page.searchIsActive)
        compare(list.model, BackendInterface.searchLocationsModel)
        compare(list.count, 0)
        verify(item("NoSearchResults").visible)
        verify(!item("LocationTabs").visible, "no tab change while searching")
        verify(!item("SearchResultsTitle").visible)

        mouseClick(item("ClearSearchButton"))
        compare(BackendInterface.locationsSearchFilter, "")
        verify(!page.searchIsActive)
        verify(!item("NoSearchResults").visible)
        compare(list.model, BackendInterface.allLocationsModel)
        tryVerify(function() { return findChild(list, "SectionHeader_1") !== null }, 1000, "headers are back")
        compare(page.selectedCountry, "US", "the selection survives the search")
    }

    function test_searchWithMatchesShowsResultsWithoutHeaders() {
        const list = item("CountryList")
        BackendInterface.searchLocationsModel.append({ "iso": "DE", "name": "Germany", "sectionIdentifier": "1" })
        typeSearch("ger")
        compare(list.count, 1)
        verify(item("SearchResultsTitle").visible)
        verify(!item("NoSearchResults").visible)
        tryVerify(function() { return findChild(list, "CountryRow_DE") !== null })
        verify(findChild(list, "SectionHeader_1") === null, "no headers in search results")

        mouseClick(item("EraseSearchButton"))
        compare(BackendInterface.locationsSearchFilter, "")
        compare(list.model, BackendInterface.allLocationsModel)
    }

    function test_tabs() {
        const list = item("CountryList")
        mouseClick(item("RecentTab"))
        compare(list.model, BackendInterface.recentLocationsModel)
        verify(item("RecentTab").checked)
        verify(!item("AllTab").checked)
        verify(!item("SearchField").visible, "search only on the full list")
        compare(page.selectedCountry, "US")

        mouseClick(item("AllTab"))
        compare(list.model, BackendInterface.allLocationsModel)
        verify(item("AllTab").checked)
        verify(!item("RecentTab").checked)
        verify(item("SearchField").visible)
        tryVerify(function() { return findChild(list, "SectionHeader_1") !== null })
    }

    function test_lockedWhileNotDisconnected_data() {
        return [
            { tag: "connected", state: VCT.State.Connected },
            { tag: "connecting", state: VCT.State.Connecting },
            { tag: "disconnecting", state: VCT.State.Disconnecting },
        ]
    }

    function test_lockedWhileNotDisconnected(data) {
        const list = item("CountryList")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": data.state, "lockedLocation": "DE" })
        compare(page.selectedCountry, "DE", "the rules move to the active location")
        verify(item("ListLockOverlay").visible)

        let fr = null
        tryVerify(function() { fr = findChild(list, "CountryRow_FR"); return fr !== null })
        mouseClick(fr)
        compare(page.selectedCountry, "DE", "a click on a locked list does nothing")
        mouseClick(item("RecentTab"))
        compare(list.model, BackendInterface.allLocationsModel)

        const de = findChild(list, "CountryRow_DE")
        verify(de.visible)
        verify(findChild(de, "ActiveBadge").visible)
    }
}
