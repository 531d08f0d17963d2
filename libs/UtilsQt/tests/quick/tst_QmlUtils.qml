import QtQuick 2.15
import QtTest 1.15
import UtilsQt 1.0

TestCase {
    name: "QmlUtils"

    function test_environmentVariables_data() {
        return [
            { tag: "set", variable: "UTILSQT_TEST_SET", expected: "yes" },
            { tag: "not set", variable: "UTILSQT_TEST_UNSET", expected: "" },
        ];
    }

    function test_environmentVariables(data) {
        compare(QmlUtils.getEnvironmentVariable(data.variable), data.expected);
    }

    function test_cursorPositionIsAPoint() {
        var position = QmlUtils.cursorPosition();
        compare(typeof position.x, "number");
        compare(typeof position.y, "number");
    }
}
