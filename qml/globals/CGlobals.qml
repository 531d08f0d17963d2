pragma Singleton
import QtQuick 2.15
import corvo 1.0
import "MakerSite.js" as MakerSite

// Constants and helpers shared by the whole interface.
QtObject {
    id: root

    // "Segoe UI" is taken from the system; elsewhere the loader falls back to the default family.
    readonly property FontLoader _fontLoader: FontLoader { name: "Segoe UI" }
    readonly property string fontName: _fontLoader.name

    readonly property string countryListMenuName: "COUNTRY_LIST_MENU"
    readonly property string configMenuName: "CONFIG_MENU"
    readonly property string accountDetailsMenuName: "ACCOUNT_DETAILS_MENU"
    readonly property string privacyMenuName: "PRIVACY_MENU"

    readonly property int revokeConsentPriority: 1
    readonly property int dataConsentPriority: 3
    readonly property int aboutPopupPriority: 10
    readonly property int failedToLoadPopupPriority: 5
    readonly property int connectionPopupPriority: 2

    // The maker's web site, fixed at build time (CMake cache variable CORVO_MAKER_WEBSITE).
    readonly property string makerWebsite: MakerSite.website

    // Every external page goes through openMakerPage(); tests switch the system URL handler off and
    // watch externalUrlRequested instead.
    property bool openUrlsExternally: true
    signal externalUrlRequested(string url)

    function translate(text) {
        return qsTr(text)
    }

    function countryISOToIcon(iso) {
        if (!iso)
            return ""
        return "qrc:/flags/ic_flag_" + String(iso).toLowerCase() + ".webp"
    }

    // The keys that press the focused button.
    function isPressKey(event) {
        return !event.isAutoRepeat
                && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
    }

    function countryISOToName(iso) {
        return CountryNameProvider.getCountryName(iso)
    }

    function makerPageUrl(path) {
        return makerWebsite.replace(/\/+$/, "") + path
    }

    function openMakerPage(path) {
        const url = makerPageUrl(path)
        console.log("open web page", url)
        root.externalUrlRequested(url)
        if (root.openUrlsExternally)
            Qt.openUrlExternally(url)
    }
}
