import QtQuick 2.15
import QtTest 1.15
import UtilsQt 1.0

TestCase {
    id: testCase
    name: "ListModelTools"

    Component {
        id: modelComponent
        ListModel {}
    }

    Component {
        id: toolsComponent
        ListModelTools {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    readonly property var codes: ["at", "be", "ch", "de", "ee"]

    function makeModel(rows) {
        var model = createTemporaryObject(modelComponent, testCase);
        for (var i = 0; i < rows; ++i)
            model.append({ iso: codes[i], name: "Country " + codes[i] });
        return model;
    }

    function makeTools(model, properties) {
        var tools = createTemporaryObject(toolsComponent, testCase, properties || {});
        tools.model = model;
        return tools;
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName });
    }

    function test_collectData_data() {
        return [
            { tag: "all rows", rows: 5, first: -1, last: -1, expected: ["at", "be", "ch", "de", "ee"] },
            { tag: "rows 2 to 3", rows: 5, first: 2, last: 3, expected: ["ch", "de"] },
            { tag: "a single row", rows: 5, first: 4, last: 4, expected: ["ee"] },
            { tag: "from a row to the end", rows: 5, first: 3, last: -1, expected: ["de", "ee"] },
            { tag: "no rows", rows: 0, first: -1, last: -1, expected: [] },
            { tag: "first after last", rows: 5, first: 3, last: 2, expected: [] },
            { tag: "range beyond the rows", rows: 5, first: 3, last: 1000000000, expected: ["de", "ee"] },
        ];
    }

    function test_collectData(data) {
        var tools = makeTools(makeModel(data.rows));
        var values = data.first === -1 && data.last === -1 ? tools.collectData("iso")
                                                            : tools.collectData("iso", data.first, data.last);
        compare(values, data.expected);
    }

    function test_collectDataFollowsTheModel() {
        var model = makeModel(3);
        var tools = makeTools(model);
        model.append({ iso: "fr", name: "France" });
        model.remove(0);
        compare(tools.collectData("iso"), ["be", "ch", "fr"]);
        compare(tools.collectData("name", 2, 2), ["France"]);
        compare(tools.itemsCount, 3);
    }

    function test_settingTheSameModelAgainIsSilent() {
        var model = makeModel(2);
        var tools = makeTools(null);
        var spies = [spy(tools, "modelChanged"), spy(tools, "itemsCountChanged"), spy(tools, "rolesChanged")];

        tools.model = model;
        spies.forEach(function(s) { compare(s.count, 1, s.signalName); });
        compare(tools.itemsCount, 2);
        compare(tools.roles.slice().sort(), ["iso", "name"]);

        tools.model = model;
        spies.forEach(function(s) { compare(s.count, 1, s.signalName); });
    }

    function test_removalWithoutJsValues() {
        var model = makeModel(5);
        var tools = makeTools(model);
        var events = [];
        tools.beforeRemoved.connect(function(index1, index2, tester) {
            events.push(["beforeRemoved", index1, index2, tester, model.count]);
        });
        tools.removed.connect(function(index1, index2, tester) {
            events.push(["removed", index1, index2, tester, model.count]);
        });

        model.remove(1, 2);

        compare(events, [["beforeRemoved", 1, 2, null, 5], ["removed", 1, 2, null, 3]]);
        compare(tools.itemsCount, 3);
    }

    function test_testerTellsTheRange_data() {
        return [
            { tag: "before removal", signalName: "beforeRemoved" },
            { tag: "after removal", signalName: "removed" },
        ];
    }

    function test_testerTellsTheRange(data) {
        var model = makeModel(5);
        var tools = makeTools(model, { allowJsValues: true });
        var testers = [];
        tools[data.signalName].connect(function(index1, index2, tester) { testers.push(tester); });

        model.remove(1, 2);
        model.remove(0);

        compare(testers.length, 2);
        compare(typeof testers[0], "function");
        compare([0, 1, 2, 3].map(testers[0]), [false, true, true, false]);
        // A later range does not change what an earlier tester answers.
        compare([0, 1].map(testers[1]), [true, false]);
    }

    function test_testerOfAChange() {
        var model = makeModel(5);
        var tools = makeTools(model, { allowJsValues: true });
        var changes = [];
        tools.changed.connect(function(index1, index2, tester, affectedRoles) {
            changes.push({ first: index1, last: index2, tester: tester, roles: affectedRoles });
        });

        model.setProperty(3, "iso", "dk");

        compare(changes.length, 1);
        compare([changes[0].first, changes[0].last], [3, 3]);
        compare([2, 3, 4].map(changes[0].tester), [false, true, false]);
        compare(changes[0].roles, []); // names only with allowRoles
    }

    function test_multiRoleWrite_data() {
        return [
            { tag: "buffered", bufferChanges: true, expected: [[1, 1, ["iso", "name"]]] },
            { tag: "unbuffered", bufferChanges: false, expected: [[1, 1, ["iso"]], [1, 1, ["name"]]] },
        ];
    }

    function test_multiRoleWrite(data) {
        var model = makeModel(3);
        var tools = makeTools(model, { allowRoles: true, bufferChanges: data.bufferChanges });
        var changes = [];
        tools.changed.connect(function(index1, index2, tester, affectedRoles) {
            changes.push([index1, index2, affectedRoles.slice().sort()]);
        });

        verify(tools.setDataByRoles(1, { iso: "xx", name: "Xland" }));

        compare(changes.length, data.expected.length);
        compare(changes.sort(), data.expected);
        compare(tools.getDataByRoles(1), { iso: "xx", name: "Xland" });
    }

    function test_rejectedWritesChangeNothing_data() {
        return [
            { tag: "row below the model", row: -1, values: { iso: "xx" } },
            { tag: "row past the model", row: 3, values: { iso: "xx" } },
            { tag: "no values", row: 1, values: {} },
        ];
    }

    function test_rejectedWritesChangeNothing(data) {
        var model = makeModel(3);
        var tools = makeTools(model);
        var changed = spy(tools, "changed");

        verify(!tools.setDataByRoles(data.row, data.values));
        compare(changed.count, 0);
        compare(tools.collectData("iso"), ["at", "be", "ch"]);
    }

    function test_readsOutsideTheModel() {
        var tools = makeTools(makeModel(2));
        compare(tools.getData(5, "iso"), undefined);
        compare(tools.getData(0, "nosuchrole"), undefined);
        compare(tools.getDataByRoles(-1), {});
        compare(tools.getData(1), { iso: "be", name: "Country be" });
        compare(tools.roleNameToInt("nosuchrole"), -1);

        var empty = makeTools(null);
        compare(empty.collectData("iso"), []);
        compare(empty.itemsCount, 0);
    }
}
