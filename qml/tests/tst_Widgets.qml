import QtQuick 2.15
import QtTest 1.15
import QtQuick.Controls 1.4 as Controls1
import widgets 1.0

TestCase {
    id: testCase
    name: "Widgets"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: scrollComponent
        Item {
            property alias flickable: flick
            property alias bar: scrollBar
            width: 200
            height: 200
            Flickable {
                id: flick
                anchors.fill: parent
                contentHeight: 800
            }
            CScrollBar {
                id: scrollBar
                x: 188
                height: 200
                target: flick
            }
        }
    }

    function handleOf(bar) {
        return bar.children[1]
    }

    function test_scrollBar_data() {
        return [
            { tag: "content fits: hidden", content: 150, scroll: 0, visible: false, handleHeight: 200, handleY: 0 },
            { tag: "no content: full handle", content: 0, scroll: 0, visible: false, handleHeight: 200, handleY: 0 },
            { tag: "four pages at the top", content: 800, scroll: 0, visible: true, handleHeight: 50, handleY: 0 },
            { tag: "four pages half way", content: 800, scroll: 300, visible: true, handleHeight: 50, handleY: 75 },
            { tag: "four pages at the end", content: 800, scroll: 600, visible: true, handleHeight: 50, handleY: 150 }
        ]
    }

    function test_scrollBar(data) {
        const item = createTemporaryObject(scrollComponent, testCase)
        item.flickable.contentHeight = data.content
        item.flickable.contentY = data.scroll
        compare(item.bar.visible, data.visible)
        fuzzyCompare(handleOf(item.bar).height, data.handleHeight, 0.5)
        fuzzyCompare(handleOf(item.bar).y, data.handleY, 0.5)
    }

    Component {
        id: toggleComponent
        CToggleSwitch {}
    }

    function test_toggleNeverChangesItself() {
        const toggle = createTemporaryObject(toggleComponent, testCase, { "checkedValue": false })
        let clicks = 0
        toggle.clicked.connect(function() { ++clicks })
        mouseClick(toggle)
        compare(clicks, 1)
        compare(toggle.checkedValue, false, "the switch flipped itself")
        compare(toggle.width, 40)
        compare(toggle.height, 20)
    }

    Component {
        id: areaComponent
        CCollapsableArea {
            width: 300
            headingHeight: 20
            headingText: "Heading"
            Item { width: 10; height: 100 }
        }
    }

    function test_collapsableAreaSenseAndAnimation() {
        const area = createTemporaryObject(areaComponent, testCase)
        compare(area.collapsed, false)
        compare(area.height, 20, "false shows only the heading")
        verify(!area.animationRunning, "animated during creation")
        mouseClick(area, 10, 10)
        compare(area.collapsed, true)
        verify(area.animationRunning)
        tryCompare(area, "height", 120)
        tryCompare(area, "animationRunning", false)
        area.toggle()
        tryCompare(area, "height", 20)
    }

    Component {
        id: flagComponent
        CCountryFlagIcon { width: 32; height: 32 }
    }

    function test_flagFallsBackToUnknown_data() {
        return [
            { tag: "known code", iso: "DE", main: "qrc:/flags/ic_flag_de.webp", fallbackShown: false },
            { tag: "lower case code", iso: "fr", main: "qrc:/flags/ic_flag_fr.webp", fallbackShown: false },
            { tag: "no code", iso: "", main: "qrc:/flags/ic_flag_unknown.webp", fallbackShown: false },
            { tag: "code without a picture", iso: "ZZ", main: "qrc:/flags/ic_flag_zz.webp", fallbackShown: true }
        ]
    }

    function test_flagFallsBackToUnknown(data) {
        if (data.fallbackShown)
            ignoreWarning(/ic_flag_zz\.webp/)
        const flag = createTemporaryObject(flagComponent, testCase, { "iso": data.iso })
        const mainImage = flag.children[0]
        const fallback = flag.children[1]
        compare(String(mainImage.source), data.main)
        tryVerify(function() { return mainImage.status !== Image.Loading })
        compare(fallback.visible, data.fallbackShown)
        if (!data.fallbackShown)
            compare(mainImage.status, Image.Ready)
        else
            tryCompare(fallback, "status", Image.Ready)
    }

    Component {
        id: inputComponent
        CTextInput { width: 200; placeholderText: "Type to search..." }
    }

    function test_textInputPlaceholderAndEscape() {
        const input = createTemporaryObject(inputComponent, testCase)
        const placeholder = input.children[1]
        verify(placeholder.visible)
        mouseClick(input)
        verify(input.inputItem.activeFocus)
        keyClick(Qt.Key_G)
        compare(input.text, "g")
        verify(!placeholder.visible)
        keyClick(Qt.Key_Escape)
        verify(!input.inputItem.activeFocus)
        input.clear()
        compare(input.text, "")
        verify(placeholder.visible)
    }

    Component {
        id: tabsComponent
        Row {
            property alias recent: recentTab
            property alias all: allTab
            Controls1.ExclusiveGroup { id: group }
            CTabBarButton { id: recentTab; width: 100; height: 40; text: "Recent locations"; exclusiveGroup: group }
            CTabBarButton { id: allTab; width: 100; height: 40; text: "All locations"; exclusiveGroup: group; checked: true }
        }
    }

    function test_tabButtonsAreExclusive() {
        const tabs = createTemporaryObject(tabsComponent, testCase)
        verify(tabs.all.checked)
        verify(!tabs.recent.checked)
        tabs.recent.setChecked()
        verify(tabs.recent.checked)
        verify(!tabs.all.checked, "the group did not uncheck the other button")
    }

    Component {
        id: dropDownComponent
        CDropDown { model: ["One", "Two", "Three"] }
    }

    function test_dropDownOpensAndSelects() {
        const box = createTemporaryObject(dropDownComponent, testCase)
        compare(box.width, 116)
        compare(box.currentIndex, 0)
        mouseClick(box)
        tryCompare(box.popup, "opened", true)
        const list = box.popup.contentItem
        tryVerify(function() { return list.itemAtIndex(2) !== null })
        mouseClick(list.itemAtIndex(2))
        compare(box.currentIndex, 2)
        tryCompare(box.popup, "visible", false)
    }
}
