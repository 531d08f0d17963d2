pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property var names: ({
        "US": "United States of America", "DE": "Germany", "GB": "United Kingdom", "FR": "France",
        "JP": "Japan", "NL": "Netherlands", "SE": "Sweden", "CH": "Switzerland"
    })

    function getCountryName(iso) {
        return names[iso] || ""
    }
}
