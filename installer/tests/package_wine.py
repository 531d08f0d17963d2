#!/usr/bin/env python3
"""The CorvoVPN package on a fresh 64-bit wine prefix, as a Windows user meets it, against local recording
servers (tickets on 40000/40004, the affiliate service on 40443 and the client's collector on 4443, both
https with a throw-away CA the prefix trusts) and the Linux development service on 127.0.0.1:19206.

Packages are built from the product's recipe with setuphook's test twin (same actions, local hosts):
4.0.0.0, another build of 4.0.0.0 (its own product code) and 4.0.1.0. In order:
  1. install 4.0.0.0: exit 0, files, shortcut, Programs and Features entry, identity in the 64-bit view;
  2. its tickets: started, installed, finished, system report, affiliate, each once, with the registry's id;
  3. the installed client starts, lists and connects; its usage event carries the install's identity;
  4. the same package again: "already installed"; the other 4.0.0.0 build: refused; 4.0.1.0: upgrade;
     removal: files, shortcut, entry and identity gone, "uninstalled" sent;
  5. nothing listening: install and removal still complete.
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "setuphook", "tests", "e2e"))
import build_msi  # noqa: E402
from recording_server import AFFILIATE_PORT, EVENT_PORT, SYSTEM_PORT, Recorder, Servers  # noqa: E402
from wine_e2e import Checks, check_ticket_transport, decode_json, make_tls  # noqa: E402
from wineprefix import WinePrefix  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "windows"))
from client_driver import (LIST_ARRIVED, ROUND_BUTTON, ClientWindow, DevService, read_text,  # noqa: E402
                           stop, wait_for)

COLLECTOR_PORT = 4443
VERSION, SAME_VERSION_REBUILD, UPGRADE_VERSION = "4.0.0.0", "4.0.0.0", "4.0.1.0"
VISITOR_ID, ORDER_ID = "visitor-7", "order-7"

INSTALL_DIR = "drive_c/Program Files (x86)/CorvoVPN"
CLIENT_LOG = "drive_c/users/*/AppData/Local/Corvo Software/CorvoVPN/logs/corvo-app.log"
IDENTITY_KEY = "HKLM\\Software\\CorvoVPN"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# Wine's installer resolves ProgramMenuFolder to the user's Programs folder even in a per-machine install;
# Windows uses the common one.
SHORTCUTS = ["drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/CorvoVPN/CorvoVPN.lnk",
             "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/CorvoVPN/CorvoVPN.lnk"]

STARTED, FINISHED, INSTALLED, UNINSTALLED, UPDATED, ALREADY = 301, 302, 303, 304, 305, 306


class Package:
    """One wine prefix with the package's views of it: registry, files, entries."""

    def __init__(self, prefix, checks):
        self.prefix = prefix
        self.checks = checks

    def msiexec(self, *args, label):
        started = time.time()
        result = self.prefix.run(["msiexec", *args, "/qn"], timeout=300)
        print(f"{label}: msiexec {args[0]} exit {result.returncode} after {time.time() - started:.1f} s")
        return result.returncode

    def registry(self, key, view):
        """String and number values of `key` in the 64- or 32-bit view ({} when the key is missing)."""
        result = self.prefix.run(["reg", "query", key, f"/reg:{view}"])
        if result.returncode != 0:
            return {}
        lines = result.stdout.decode("utf-8", errors="replace").splitlines()
        values = (re.match(r"^ {4}(\S+) {4}REG_\w+(?: {4}(.*))?$", line.rstrip()) for line in lines)
        return {m.group(1): m.group(2) or "" for m in values if m}

    def uninstall_entries(self):
        result = self.prefix.run(["reg", "query", UNINSTALL_KEY, "/reg:64"])
        keys = re.findall(r"^(HKEY_\S+\\\{[0-9A-F-]+\})\s*$", result.stdout.decode("utf-8", "replace"), re.M)
        entries = [self.registry(key, 64) for key in keys]
        return [e for e in entries if e.get("DisplayName") == "CorvoVPN"]

    def path(self, relative):
        return os.path.join(self.prefix.path, relative)

    def path_matching(self, pattern):
        """The first file of the prefix that matches `pattern` (None when there is none)."""
        found = glob.glob(self.path(pattern))
        return found[0] if found else None

    def shortcuts(self):
        return [p for pattern in SHORTCUTS for p in glob.glob(self.path(pattern))]

    def check_installed(self, version, payload, label):
        c = self.checks
        missing = [f for f in payload if not os.path.isfile(os.path.join(self.path(INSTALL_DIR), f))]
        c.equal(missing, [], f"{label}: files missing from Program Files (x86)\\CorvoVPN")
        c.expect(not os.path.exists(self.path("drive_c/Program Files/CorvoVPN")),
                 f"{label}: nothing in the 64-bit Program Files")
        links = self.shortcuts()
        if c.equal(len(links), 1, f"{label}: Start-menu shortcuts {links}"):
            with open(links[0], "rb") as f:
                target = f.read()
            c.expect(b"corvovpn-gui.exe" in target or "corvovpn-gui.exe".encode("utf-16-le") in target,
                     f"{label}: the shortcut starts corvovpn-gui.exe")
        entries = self.uninstall_entries()
        if c.equal(len(entries), 1, f"{label}: Programs and Features entries"):
            c.equal((entries[0].get("DisplayVersion"), entries[0].get("Publisher")), (version, "Corvo Software"),
                    f"{label}: version and publisher of the entry")
        identity = self.registry(IDENTITY_KEY, 64)
        c.equal(self.registry(IDENTITY_KEY, 32), {}, f"{label}: nothing in the 32-bit view (WOW6432Node)")
        c.expect(re.fullmatch(r"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}", identity.get("InstanceId", "")),
                 f"{label}: InstanceId in the 64-bit view: {identity}")
        c.expect(identity.get("RegisterDate", "").isdigit(), f"{label}: RegisterDate in the 64-bit view")
        c.equal(identity.get("Version"), version, f"{label}: Version in the 64-bit view")
        return identity

    def check_removed(self, label):
        c = self.checks
        c.expect(not os.path.exists(self.path(INSTALL_DIR)), f"{label}: install folder removed")
        c.equal(self.shortcuts(), [], f"{label}: shortcut removed")
        c.equal(self.uninstall_entries(), [], f"{label}: Programs and Features entry removed")
        c.equal(self.registry(IDENTITY_KEY, 64), {}, f"{label}: identity removed")


def tickets(requests, checks, label):
    """Event tickets as (event type, object) in arrival order, and the other requests by port."""
    events, others = [], {}
    for request in requests:
        if request.port == EVENT_PORT:
            check_ticket_transport(request, EVENT_PORT, checks, f"{label} event")
            array = decode_json(request.body, checks, f"{label} event")
            if array and checks.equal(len(array), 1, f"{label}: objects per event ticket"):
                obj = dict(array[0])
                events.append((obj.get("event_type"), obj))
        else:
            others.setdefault(request.port, []).append(request)
    return events, others


def check_event_tickets(events, expected_types, identity, version, checks, label):
    """The event types in this order, every one with the identity the registry holds."""
    checks.equal([t for t, _ in events], expected_types, f"{label}: event tickets in order")
    for event_type, obj in events:
        checks.equal((obj.get("instance_id"), obj.get("register_date"), obj.get("version")),
                     (identity.get("InstanceId"), identity.get("RegisterDate"), version),
                     f"{label}: identity and version of event {event_type}")


def check_first_install_extras(others, checks, label):
    system = others.get(SYSTEM_PORT, [])
    if checks.equal(len(system), 1, f"{label}: system tickets"):
        check_ticket_transport(system[0], SYSTEM_PORT, checks, f"{label} system")
        report = dict(decode_json(system[0].body, checks, f"{label} system") or [])
        checks.equal(report.get("Client_version"), VERSION, f"{label}: Client_version of the system report")
    affiliate = others.get(AFFILIATE_PORT, [])
    if checks.equal(len(affiliate), 1, f"{label}: affiliate requests"):
        fields = urllib.parse.parse_qs(affiliate[0].path.partition("?")[2], keep_blank_values=True)
        checks.equal((fields.get("visitorId"), fields.get("sale")),
                     ([VISITOR_ID], [f'[{{"ac":"installClient","o":"{ORDER_ID}"}}]']), f"{label}: affiliate query")


class ClientRun:
    """The installed client under wine against the development service: its usage event, then the main
    screen with the locations and a connection asked for by a click on the round button."""

    def __init__(self, package, service, work):
        self.package, self.service, self.work = package, service, work

    def run(self, recorder, identity, checks, screenshot):
        service = DevService(self.service, self.work)
        exe = os.path.join(self.package.path(INSTALL_DIR), "corvovpn-gui.exe")
        client_env = dict(self.package.prefix.env, WINEQSG_RENDER_LOOP="basic", WINEQT_FORCE_STDERR_LOGGING="1")
        log = open(os.path.join(self.work, "client.log"), "wb")
        client = subprocess.Popen(["wine", exe], cwd=os.path.dirname(exe), env=client_env,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            usage = self.wait_for_usage_event(recorder, client, timeout=120)
            if checks.expect(usage is not None, "installed client: usage event 201 reached the collector"):
                checks.equal((usage.get("instance_id"), usage.get("register_date")),
                             (identity.get("InstanceId"), identity.get("RegisterDate")),
                             "installed client: its usage event carries the install's identity")
            self.connect_once(service, checks, screenshot)
        finally:
            stop(client, timeout=20)
            stop(service.process, timeout=20)
            log.close()

    def connect_once(self, service, checks, screenshot):
        window = ClientWindow()
        shown = wait_for(window.visible, 60)
        if not checks.expect(shown is not None, "installed client: its window shows"):
            return
        listed = wait_for(lambda: LIST_ARRIVED.search(read_text(self.package.path_matching(CLIENT_LOG))), 60)
        checks.expect(listed is not None,
                      "installed client: the location list arrived")
        time.sleep(3)  # the loading screen fades out
        checks.expect(window.click_until(shown, ROUND_BUTTON, service.saw_connect),
                      "installed client: the round button asks the service to connect")
        time.sleep(3)  # connecting, then the public address arrives
        if screenshot:
            window.screenshot(shown, screenshot)
        window.click(shown, ROUND_BUTTON)
        checks.expect(service.saw_disconnect(), "installed client: a second click disconnects")

    @staticmethod
    def wait_for_usage_event(recorder, client, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline and client.poll() is None:
            for request in recorder.take():
                if request.port != COLLECTOR_PORT:
                    continue
                for event in json.loads(request.body or b"[]"):
                    if event.get("event_type") == 201:
                        return event
            time.sleep(0.5)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--win32-dir", required=True, help="setuphook's Windows build (test twin, tools)")
    parser.add_argument("--client-dir", default="", help="the client's deployable folder (Windows build)")
    parser.add_argument("--dev-service", default="", help="the Linux development service")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--screenshot", default="")
    args = parser.parse_args()

    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    payload_dir = args.client_dir
    if not os.path.isfile(os.path.join(payload_dir, "corvovpn-gui.exe")):
        print(f"SKIP: the installed client's run (no Windows build of the client in {payload_dir or '-'}); "
              "the packages hold a stand-in program")
        args.client_dir = ""
        payload_dir = os.path.join(work, "stand-in")
        os.makedirs(os.path.join(payload_dir, "qml", "QtQuick"))
        for name in ("corvovpn-gui.exe", "qml/QtQuick/qmldir"):
            with open(os.path.join(payload_dir, name), "w") as f:
                f.write("stand-in\n")
    payload = sorted(os.path.relpath(os.path.join(root, n), payload_dir)
                     for root, _, names in os.walk(payload_dir) for n in names)

    twin = os.path.join(args.win32_dir, "test", "setuphook.dll")
    packages = {}
    for name, version in (("first", VERSION), ("rebuild", SAME_VERSION_REBUILD), ("upgrade", UPGRADE_VERSION)):
        packages[name] = os.path.join(work, name, f"CorvoVPN-{version}.msi")
        build_msi.build(payload_dir, twin, version, packages[name])
    msi = {name: WinePrefix.windows_path(path) for name, path in packages.items()}

    checks = Checks()
    tls = make_tls(work)
    prefix = WinePrefix(os.path.join(work, "prefix"), arch="win64")
    package = Package(prefix, checks)
    started = time.time()
    try:
        prefix.create()
        print(f"64-bit prefix ready after {time.time() - started:.1f} s")
        result = prefix.run([os.path.join(args.win32_dir, "tools", "trust-root.exe"),
                             prefix.windows_path(os.path.join(work, "ca.der"))])
        checks.equal(result.returncode, 0, "trusting the test CA")

        recorder = Recorder()
        with Servers(recorder, tls, tls_ports=(COLLECTOR_PORT,)):
            label = "install"
            checks.equal(package.msiexec("/i", msi["first"], f"PAP_VISITORID={VISITOR_ID}", f"CV_USER_ID={ORDER_ID}",
                                         label=label), 0, f"{label}: exit code")
            identity = package.check_installed(VERSION, payload, label)
            events, others = tickets(recorder.take(), checks, label)
            check_event_tickets(events, [STARTED, INSTALLED, FINISHED], identity, VERSION, checks, label)
            check_first_install_extras(others, checks, label)

            if args.client_dir:
                ClientRun(package, args.dev_service, work).run(recorder, identity, checks, args.screenshot)
                recorder.take()

            label = "same package again"
            checks.equal(package.msiexec("/i", msi["first"], label=label), 0, f"{label}: exit code")
            events, others = tickets(recorder.take(), checks, label)
            check_event_tickets(events, [ALREADY], identity, VERSION, checks, label)
            checks.equal(others, {}, f"{label}: no other requests")
            package.check_installed(VERSION, payload, label)

            label = "other build of the same version"
            checks.expect(package.msiexec("/i", msi["rebuild"], label=label) != 0, f"{label}: refused")
            events, others = tickets(recorder.take(), checks, label)
            check_event_tickets(events, [ALREADY], identity, VERSION, checks, label)
            package.check_installed(VERSION, payload, label)

            label = "upgrade"
            checks.equal(package.msiexec("/i", msi["upgrade"], label=label), 0, f"{label}: exit code")
            upgraded = package.check_installed(UPGRADE_VERSION, payload, label)
            checks.equal(upgraded.get("InstanceId"), identity.get("InstanceId"), f"{label}: keeps the instance id")
            events, others = tickets(recorder.take(), checks, label)
            # Windows runs the replaced version's removal with UPGRADINGPRODUCTCODE set, so it stays silent;
            # wine 8's RemoveExistingProducts does not set it, and the replaced version reports its removal.
            replaced = [(t, o) for t, o in events if o.get("version") == VERSION]
            events = [(t, o) for t, o in events if o.get("version") != VERSION]
            check_event_tickets(events, [STARTED, UPDATED, FINISHED], identity, UPGRADE_VERSION, checks, label)
            checks.equal([o.get("old_version") for _, o in events], [VERSION] * 3, f"{label}: old_version")
            checks.expect([t for t, _ in replaced] in ([], [UNINSTALLED]),
                          f"{label}: the replaced version sends at most its removal: {[t for t, _ in replaced]}")
            checks.equal(sorted(others), [SYSTEM_PORT], f"{label}: a system report, no affiliate request")

            label = "removal"
            checks.equal(package.msiexec("/x", msi["upgrade"], label=label), 0, f"{label}: exit code")
            package.check_removed(label)
            events, others = tickets(recorder.take(), checks, label)
            check_event_tickets(events, [UNINSTALLED], identity, UPGRADE_VERSION, checks, label)
            checks.equal(others, {}, f"{label}: no other requests")

        label = "nothing listening"
        checks.equal(package.msiexec("/i", msi["first"], label=label), 0, f"{label}: install exit code")
        package.check_installed(VERSION, payload, label)
        checks.equal(package.msiexec("/x", msi["first"], label=label), 0, f"{label}: removal exit code")
        package.check_removed(label)
    finally:
        prefix.close()

    print(f"package test done after {time.time() - started:.1f} s")
    if checks.failures:
        print(f"{len(checks.failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
