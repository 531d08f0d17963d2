import QtQuick 2.15
import QtTest 1.15
import CorvoTest 1.0
import components 1.0

// Which location the list selects while the location list arrives, changes and the user picks one.
TestCase {
    id: testCase
    name: "LocationSelection"
    when: windowShown
    visible: true
    width: 400
    height: 900

    MessageRecorder {
        id: rulesLog
        category: "QML-ListModelTools"
    }

    function init() {
        rulesLog.restart()
    }

    function expectLogged(line) {
        verify(rulesLog.messages.indexOf(line) >= 0,
               "\"" + line + "\" in the QML-ListModelTools records: " + JSON.stringify(rulesLog.messages))
    }

    Component {
        id: modelComponent
        LocationsTestModel {}
    }

    Component {
        id: listComponent
        CCountryList {
            width: 352
            height: 880
        }
    }

    // A list over a model that already holds `isos` when the list is created.
    function createList(isos, active, columns) {
        const model = createTemporaryObject(modelComponent, testCase)
        model.columns = columns || 1
        model.reset(isos)
        const list = createTemporaryObject(listComponent, testCase,
                                           { "allLocationsModel": model, "activeCountryIso": active || "" })
        verify(list)
        list.showModel(model, true)
        return { "model": model, "list": list }
    }

    function clickRow(list, iso) {
        let row = null
        tryVerify(function() { row = findChild(list, "CountryRow_" + iso); return row !== null }, 1000,
                  "row of " + iso)
        mouseClick(row)
        compare(list.selectedCountryIso, iso, "a click selects the row")
    }

    // Long enough for the 10 ms retry to have run.
    function settle() {
        wait(60)
    }

    function test_selectionAtCreation_data() {
        return [
            { tag: "US preferred over the first row", isos: ["DE", "US", "FR"], active: "", now: "US", later: "US" },
            { tag: "active location wins over US", isos: ["DE", "US", "FR"], active: "FR", now: "FR", later: "FR" },
            { tag: "active location missing from the list", isos: ["DE", "US"], active: "JP", now: "US", later: "US" },
            { tag: "no US, no active: the first row after the retry", isos: ["DE", "FR"], active: "", now: "", later: "DE" },
            { tag: "empty list selects nothing", isos: [], active: "", now: "", later: "" },
            { tag: "a table is not a location list", isos: ["US", "DE"], active: "", columns: 2, now: "", later: "" },
        ]
    }

    function test_selectionAtCreation(data) {
        const t = createList(data.isos, data.active, data.columns)
        expectLogged("ListModelTools::onModelChanged")
        expectLogged("ListModelTools->selectCountryFrom(" + (data.columns ? 0 : data.isos.length) + "..., true)")
        compare(t.list.selectedCountryIso, data.now, "right after the model was attached")
        settle()
        if (data.now !== data.later)
            expectLogged("ListModelTools->tryReselect")
        // The category has its name before the first record (a nameless one makes the engine throw).
        compare(rulesLog.warnings.filter(function(w) { return w.indexOf("LoggingCatgory") >= 0 }), [])
        compare(t.list.selectedCountryIso, data.later, "after the retry")
    }

    // A model replica resets with rows whose data comes later: the rows show nothing meanwhile, without a
    // warning, and fill in when the data arrives.
    function test_rowsWithoutDataYet() {
        const t = createList(["DE"], "")
        t.model.dataArrived = false
        t.model.reset(["JP", "US", "FR", "GB"])
        wait(50)
        compare(rulesLog.warnings.filter(function(w) { return w.indexOf("Unable to assign") >= 0 }), [])
        t.model.deliverData()
        tryVerify(function() { return findChild(t.list, "CountryRow_GB") !== null }, 1000, "row of GB")
        settle()
        compare(t.list.selectedCountryIso, "US")
        compare(rulesLog.warnings, [])
    }

    function test_rulesChoiceFollowsActiveLocation() {
        const t = createList(["DE", "US", "FR"], "")
        compare(t.list.selectedCountryIso, "US")
        t.list.activeCountryIso = "FR"      // the service reports a connection to FR
        compare(t.list.selectedCountryIso, "FR")
        // The active location is now a deliberate choice: it stays after the disconnect.
        t.list.activeCountryIso = ""
        compare(t.list.selectedCountryIso, "FR")
    }

    function test_userChoiceIgnoresActiveLocation() {
        const t = createList(["DE", "US", "FR"], "")
        clickRow(t.list, "DE")
        t.list.activeCountryIso = "FR"
        compare(t.list.selectedCountryIso, "DE")
    }

    // Connected to DE at start, while the service sends its locations in two parts.
    function test_activeLocationInLaterBatch() {
        const t = createList([], "DE")
        settle()
        compare(t.list.selectedCountryIso, "")
        t.model.insert(0, ["US", "FR"])
        expectLogged("ListModelTools::onInserted(0, 1)")
        compare(t.list.selectedCountryIso, "US", "the rules pick US while DE has not arrived")
        t.model.insert(2, ["DE", "JP"])
        expectLogged("ListModelTools::onInserted(2, 3)")
        compare(t.list.selectedCountryIso, "DE", "the active location replaces the rules' choice")
    }

    function test_firstBatchWithoutUs_data() {
        return [
            { tag: "US arrives within the retry", second: ["US"], expected: "US" },
            { tag: "the retry takes the first row", second: [], expected: "DE" },
        ]
    }

    // The retry keeps the first row from being fixed while US may still arrive.
    function test_firstBatchWithoutUs(data) {
        const t = createList([], "")
        settle()
        t.model.insert(0, ["DE", "FR"])
        compare(t.list.selectedCountryIso, "")
        if (data.second.length > 0)
            t.model.insert(2, data.second)
        settle()
        compare(t.list.selectedCountryIso, data.expected)
    }

    function test_userChoiceAcrossChanges_data() {
        return [
            { tag: "reset that still holds FR keeps it", isos: ["US", "DE", "FR", "JP"], active: "",
              change: "reset", resetTo: ["JP", "FR", "US"], now: "FR", later: "FR" },
            { tag: "reset that drops FR: US", isos: ["US", "DE", "FR", "JP"], active: "",
              change: "reset", resetTo: ["DE", "US"], now: "US", later: "US" },
            { tag: "removal of FR: the active location", isos: ["US", "DE", "FR", "JP"], active: "JP",
              change: "remove", first: 1, last: 2, now: "JP", later: "JP" },
            { tag: "removal of FR: US without an active location", isos: ["US", "DE", "FR", "JP"], active: "",
              change: "remove", first: 2, last: 2, now: "US", later: "US" },
            { tag: "removal of FR: the first row after the retry", isos: ["DE", "FR", "JP"], active: "",
              change: "remove", first: 1, last: 1, now: "FR", later: "DE" },
            { tag: "removal of other rows keeps FR", isos: ["US", "DE", "FR", "JP"], active: "",
              change: "remove", first: 0, last: 1, now: "FR", later: "FR" },
            { tag: "new rows keep FR", isos: ["DE", "FR"], active: "",
              change: "insert", insert: ["US"], now: "FR", later: "FR" },
        ]
    }

    function test_userChoiceAcrossChanges(data) {
        const t = createList(data.isos, "")
        settle()
        clickRow(t.list, "FR")
        t.list.activeCountryIso = data.active      // a user's choice does not follow the active location
        compare(t.list.selectedCountryIso, "FR")
        if (data.change === "reset") {
            t.model.reset(data.resetTo)
            expectLogged("ListModelTools::onModelReset")
        } else if (data.change === "remove") {
            t.model.remove(data.first, data.last)
            expectLogged("ListModelTools::onBeforeRemoved(" + data.first + ", " + data.last + ")")
        } else {
            t.model.insert(0, data.insert)
        }
        compare(t.list.selectedCountryIso, data.now, "at once")
        settle()
        compare(t.list.selectedCountryIso, data.later, "after the retry")
    }

    // Rows 5 to 7 go away while IT, at row 9, is selected.
    function test_removalBeforeSelectedRow() {
        const t = createList(["US", "DE", "FR", "JP", "NL", "SE", "CH", "GB", "ES", "IT"], "")
        clickRow(t.list, "IT")
        t.model.remove(5, 7)
        expectLogged("ListModelTools::onBeforeRemoved(5, 7)")
        settle()
        compare(t.list.selectedCountryIso, "IT")
    }

    // Changed rows are looked at only while nothing is selected.
    function test_changedRowsWhileNothingSelected() {
        const t = createList(["XX", "YY"], "")
        compare(t.list.selectedCountryIso, "")
        t.model.setIso(1, "US")     // within the retry: the changed row is looked at first
        compare(t.list.selectedCountryIso, "US")
        expectLogged("ListModelTools::onChanged(1, 1)")
        t.model.setIso(0, "DE")
        settle()
        compare(t.list.selectedCountryIso, "US", "a selection is not replaced by changed rows")
    }

    // The selection is computed from allLocationsModel only: showing another model keeps it.
    function test_selectionSurvivesModelSwitch() {
        const t = createList(["DE", "US", "FR"], "")
        clickRow(t.list, "FR")
        const other = createTemporaryObject(modelComponent, testCase)
        other.reset(["JP"])
        t.list.showModel(other, false)
        compare(t.list.count, 1)
        t.list.showModel(t.model, true)
        compare(t.list.selectedCountryIso, "FR")
    }

    function test_rowsShowSelectionAndActiveBadge() {
        const t = createList(["DE", "US", "FR"], "DE")
        let us = null
        tryVerify(function() { us = findChild(t.list, "CountryRow_US"); return us !== null })
        const de = findChild(t.list, "CountryRow_DE")
        compare(t.list.selectedCountryIso, "DE")
        verify(findChild(de, "ActiveBadge").visible)
        verify(findChild(de, "SelectedBackground").visible)
        verify(!findChild(us, "ActiveBadge").visible)
        verify(!findChild(us, "SelectedBackground").visible)
    }

    // Headers only with sections on; the first header goes without the space above it.
    function test_sectionHeaders() {
        const t = createList(["US", "DE", "FR", "JP"], "")
        let top = null
        tryVerify(function() { top = findChild(t.list, "SectionHeader_1"); return top !== null })
        const rest = findChild(t.list, "SectionHeader_2")
        verify(rest)
        tryCompare(top, "height", 36)
        compare(rest.height, 60)
        t.list.showModel(t.model, false)
        tryVerify(function() { return findChild(t.list, "SectionHeader_1") === null })
    }
}
