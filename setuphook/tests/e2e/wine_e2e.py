#!/usr/bin/env python3
"""Installs the setuphook test package with wine's msiexec against local recording servers and checks
every ticket that arrives. Scenarios, in one fresh prefix:

  1. servers answer 500 and the test CA is not trusted yet: the install still succeeds, every ticket
     still arrives once, and the affiliate request is refused by TLS verification;
  2. the test CA is trusted, servers answer 200: every ticket is checked member by member;
  3. nothing listens: the install still succeeds.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recording_server import (AFFILIATE_PORT, EVENT_PORT, SYSTEM_PORT, Recorder, Servers,  # noqa: E402
                              unscramble)
from wineprefix import WinePrefix  # noqa: E402

# Mirrors the package's properties (setuphook-test.wxs) and the registry values written below.
HOSTILE_VENDOR = 'q"uote \\back\\slash\nnew line\ttab'
ORDER_ID = 'order "7" & more'
VISITOR_ID = "visitor 1&accountId=x"
CAMPAIGN_FROM_REGISTRY = "Caf\u00e9 \u20ac campaign"
MACHINE_GUID = "machine-guid-\u00fc\u20ac"
# The package's MACHINE_ID: 312 UTF-16 units, more than the DLL's first property buffer holds.
MACHINE_ID = "machine-e2e-" + "0123456789" * 30

REGISTRY = f"""Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\CorvoVPN]
"InstanceId"="reg-instance"
"RegisterDate"="reg-date"
"Version"="3.0.0.0"
"VendorId1"="reg-vendor1"
"VendorId2"="reg-vendor2"
"CV_Campaign"="{CAMPAIGN_FROM_REGISTRY}"
"CV_Content"=dword:0000002a

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]
"EnableLUA"=dword:00000001
"ConsentPromptBehaviorAdmin"=dword:00000005
"PromptOnSecureDesktop"=dword:00000001

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Cryptography]
"MachineGuid"="{MACHINE_GUID}"
"""

EVENT_KEYS = ["time", "version", "machine_id", "instance_id", "ms_os_id", "ms_sp_id", "x64", "admin",
              "register_date", "vendor_id1", "vendor_id2", "vendor_id3", "event_type", "cv_user_id",
              "cv_campaign", "cv_content", "cv_medium", "cv_source", "cv_term", "client"]
# What Debian's wine 8.0 reports: kernel32's file version (the events) and WMI (the system report).
WINE_OS_ID, WINE_OS_BUILD = "1000", "18362.1350"
WINE_WMI = {"Caption": "Microsoft Windows 7 Professional", "Computer_System_Manufacturer": "The Wine Project",
            "Computer_System_Model": "Wine", "OSArchitecture": "64-bit", "Version": "6.1.7601"}
# Wine names the video controller after the display it finds: "VideoController1" without one, a GPU's name
# (or its stand-in for an unknown one) on X. Any name passes, an empty one does not.
VIDEO_CONTROLLER = "Video_Controller_caption"
GUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL:", message)
        return condition

    def equal(self, actual, expected, what):
        return self.expect(actual == expected, f"{what}: {actual!r} != {expected!r}")


def make_tls(work):
    """A throw-away CA and a server certificate for localhost, signed by it."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=setuphook test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost")
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
    return os.path.join(work, "server.pem"), os.path.join(work, "server.key")


def install(prefix, msi, checks, label):
    started = time.time()
    result = prefix.run(["msiexec", "/i", prefix.windows_path(msi), "/qn"], timeout=240)
    print(f"{label}: install exit {result.returncode} after {time.time() - started:.1f} s")
    checks.equal(result.returncode, 0, f"{label}: msiexec /i exit code (every action must succeed)")
    return started, time.time()


def installed_values(prefix):
    """InstanceId and RegisterDate as the package stored them from the installer properties."""
    result = prefix.run(["reg", "query", "HKLM\\Software\\CorvoVPN-setuphook-test"])
    text = result.stdout.decode("utf-8", errors="replace")
    return dict(re.findall(r"^\s*(InstanceId|RegisterDate)\s+REG_SZ\s+(\S*)\s*$", text, re.M))


def uninstall(prefix, msi, checks, label):
    result = prefix.run(["msiexec", "/x", prefix.windows_path(msi), "/qn"], timeout=240)
    checks.equal(result.returncode, 0, f"{label}: msiexec /x exit code")


def decode_json(body, checks, what):
    try:
        return json.loads(unscramble(body).decode("utf-8"), object_pairs_hook=list)
    except (ValueError, UnicodeDecodeError) as error:
        checks.expect(False, f"{what}: not valid UTF-8 JSON ({error}): {unscramble(body)!r}")
        return None


def as_dict(pairs):
    return {k: as_dict(v) if isinstance(v, list) and v and isinstance(v[0], tuple) else v for k, v in pairs}


def check_ticket_transport(request, port, checks, what):
    checks.equal(request.method, "POST", f"{what}: method")
    checks.equal(request.path, "/tickets", f"{what}: path")
    checks.equal(request.headers.get("User-Agent"), "HTTPCLient request", f"{what}: user agent")
    checks.equal(request.headers.get("Content-Type"), "application/octet-stream", f"{what}: content type")
    checks.equal(request.body[:2], b"\x01\x04", f"{what}: format version and key length")


def check_events(requests, window, checks, label):
    events = [r for r in requests if r.port == EVENT_PORT]
    checks.equal(len(events), 6, f"{label}: event tickets")
    types, instance_ids = [], set()
    for request in events:
        check_ticket_transport(request, EVENT_PORT, checks, f"{label} event")
        array = decode_json(request.body, checks, f"{label} event")
        if array is None:
            continue
        if not checks.equal(len(array), 1, f"{label}: objects per event ticket"):
            continue
        if not types:
            print(f"{label}: first event ticket {unscramble(request.body).decode('utf-8', errors='replace')}")
        pairs = array[0]
        keys = [k for k, _ in pairs]
        checks.equal(keys, EVENT_KEYS, f"{label}: event members and their order")
        obj = dict(pairs)
        types.append(obj.get("event_type"))
        instance_ids.add(obj.get("instance_id"))
        checks.expect(GUID.match(str(obj.get("instance_id"))), f"{label}: instance_id {obj.get('instance_id')!r}")
        checks.expect(re.fullmatch(r"[0-9]+", str(obj.get("register_date"))),
                      f"{label}: register_date {obj.get('register_date')!r}")
        if str(obj.get("register_date")).isdigit():
            checks.expect(window[0] - 2 <= int(obj["register_date"]) <= window[1] + 2,
                          f"{label}: register_date {obj['register_date']} outside the install")
        checks.expect(isinstance(obj.get("time"), int) and window[0] - 2 <= obj["time"] <= window[1] + 2,
                      f"{label}: time {obj.get('time')!r}")
        checks.equal(obj.get("version"), "4.0.0.0", f"{label}: version (property over registry)")
        checks.equal(obj.get("machine_id"), MACHINE_ID, f"{label}: machine_id (property of 312 units)")
        checks.equal(obj.get("ms_os_id"), WINE_OS_ID, f"{label}: ms_os_id (kernel32 10.0)")
        checks.equal(obj.get("ms_sp_id"), WINE_OS_BUILD, f"{label}: ms_sp_id (kernel32 build.revision)")
        checks.expect(isinstance(obj.get("x64"), bool) and isinstance(obj.get("admin"), bool),
                      f"{label}: x64/admin are booleans")
        checks.equal(obj.get("vendor_id1"), "reg-vendor1", f"{label}: vendor_id1 (na keeps registry)")
        checks.equal(obj.get("vendor_id2"), "", f"{label}: vendor_id2 (undefined property replaces registry)")
        checks.equal(obj.get("vendor_id3"), HOSTILE_VENDOR, f"{label}: vendor_id3 (escaped text)")
        checks.equal(obj.get("cv_user_id"), ORDER_ID, f"{label}: cv_user_id")
        checks.equal(obj.get("cv_campaign"), CAMPAIGN_FROM_REGISTRY, f"{label}: cv_campaign (_ keeps registry)")
        checks.equal(obj.get("cv_content"), "42", f"{label}: cv_content (_ keeps the registry's number, as text)")
        checks.equal(obj.get("cv_medium"), "", f"{label}: cv_medium (undefined property)")
        checks.equal(obj.get("cv_source"), "src&1=2", f"{label}: cv_source")
        checks.equal(obj.get("cv_term"), '}],{"client":"x"', f"{label}: cv_term")
        checks.equal(keys[-1:], ["client"], f"{label}: client last")
        checks.equal(obj.get("client"), "CORVO_VPN", f"{label}: client")
    checks.equal(sorted(types), [301, 302, 303, 304, 305, 306], f"{label}: event types")
    checks.equal(len(instance_ids), 1, f"{label}: one instance id for the whole install")
    return instance_ids.pop() if len(instance_ids) == 1 else None


def check_system(requests, checks, label):
    system = [r for r in requests if r.port == SYSTEM_PORT]
    if not checks.equal(len(system), 1, f"{label}: system tickets"):
        return
    check_ticket_transport(system[0], SYSTEM_PORT, checks, f"{label} system")
    pairs = decode_json(system[0].body, checks, f"{label} system")
    if pairs is None:
        return
    print(f"{label}: system ticket {unscramble(system[0].body).decode('utf-8', errors='replace')}")

    def sorted_everywhere(members, where):
        keys = [k for k, _ in members]
        checks.equal(keys, sorted(keys, key=lambda k: k.encode("utf-8")), f"{label}: key order in {where}")
        for key, value in members:
            if isinstance(value, list) and value and isinstance(value[0], tuple):
                sorted_everywhere(value, key)

    sorted_everywhere(pairs, "the report")
    report = as_dict(pairs)
    for key in ("Client_version", "VM", "machineId"):
        checks.expect(key in report, f"{label}: system report lacks {key}")
    checks.equal(report.get("Client_version"), "4.0.0.0", f"{label}: Client_version")
    checks.equal(report.get("machineId"), MACHINE_GUID, f"{label}: machineId (UTF-8 from the registry)")
    checks.equal(report.get("UAC"), "Default", f"{label}: UAC from the three policy numbers")
    checks.expect("UACParams" not in report, f"{label}: no UACParams for a known UAC setting")
    wmi = dict(report.get("WMI") or {})
    checks.expect(bool(wmi.pop(VIDEO_CONTROLLER, "")), f"{label}: WMI names the video controller")
    checks.equal(wmi, WINE_WMI, f"{label}: WMI members")
    # Wine's firewall policy object answers none of the profile queries: no member at all.
    checks.expect("firewall" not in report, f"{label}: no firewall member under wine")
    vm = report.get("VM", {})
    checks.equal(sorted(vm), ["Hyper_V", "VMWare", "Virtual_Box"], f"{label}: VM members")
    checks.expect(all(isinstance(v, bool) for v in vm.values()), f"{label}: VM values are booleans")
    print(f"{label}: system report members {list(report)}")


def check_affiliate(requests, checks, label):
    affiliate = [r for r in requests if r.port == AFFILIATE_PORT]
    if not checks.equal(len(affiliate), 1, f"{label}: affiliate requests"):
        return
    request = affiliate[0]
    checks.equal(request.method, "GET", f"{label}: affiliate method")
    path, _, query = request.path.partition("?")
    checks.equal(path, "/scripts/track.php", f"{label}: affiliate path")
    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
    checks.equal(fields.get("visitorId"), [VISITOR_ID], f"{label}: visitorId")
    checks.equal(fields.get("accountId"), ["default1"], f"{label}: accountId")
    checks.equal(fields.get("tracking"), ["1"], f"{label}: tracking")
    try:
        sale = json.loads(fields.get("sale", [""])[0])
    except ValueError:
        sale = None
    checks.equal(sale, [{"ac": "installClient", "o": ORDER_ID}], f"{label}: sale")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--win32-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    msi = os.path.join(work, "setuphook-test.msi")
    shutil.copy(args.msi, msi)
    tools = os.path.join(args.win32_dir, "tools")
    test_dll = os.path.join(args.win32_dir, "test", "setuphook.dll")
    importer = os.path.join(args.win32_dir, "test", "import-probe.exe")

    checks = Checks()
    tls = make_tls(work)
    # 64-bit, as the users' Windows: the 32-bit DLL runs in its WoW64 half, registry views matter.
    # msiexec runs without a user interface (/qn): no display needed.
    prefix = WinePrefix(os.path.join(work, "prefix"), arch="win64", headless=True)
    started = time.time()
    first_id = None
    try:
        prefix.create()
        print(f"prefix ready after {time.time() - started:.1f} s")
        prefix.import_registry(REGISTRY, work)

        result = prefix.run([os.path.join(tools, "load-probe.exe"), prefix.windows_path(test_dll),
                             prefix.windows_path(importer)])
        checks.equal(result.returncode, 0, "load by name resolves all ten actions; import-table load ends "
                                           f"with 0xDEADBEEF ({result.stderr.decode(errors='replace').strip()})")

        recorder = Recorder()
        with Servers(recorder, tls):
            recorder.status = 500
            install(prefix, msi, checks, "untrusted CA, status 500")
            requests = recorder.take()
            checks.equal(sorted(r.port for r in requests), [EVENT_PORT] * 6 + [SYSTEM_PORT],
                         "status 500: every ticket sent once, no retries, affiliate refused by TLS verification")
            uninstall(prefix, msi, checks, "status 500")

            result = prefix.run([os.path.join(tools, "trust-root.exe"),
                                 prefix.windows_path(os.path.join(work, "ca.der"))])
            checks.equal(result.returncode, 0, "trusting the test CA")

            recorder.status = 200
            window = install(prefix, msi, checks, "status 200")
            requests = recorder.take()
            checks.equal(len(requests), 8, "status 200: requests (6 events, system, affiliate)")
            first_id = check_events(requests, window, checks, "status 200")
            stored = installed_values(prefix)
            checks.equal(first_id, stored.get("InstanceId"), "status 200: instance_id is the INSTANCE_ID of this install")
            dates = {dict(a[0]).get("register_date") for a in
                     (decode_json(r.body, checks, "event") for r in requests if r.port == EVENT_PORT) if a}
            checks.equal(dates, {stored.get("RegisterDate")}, "status 200: register_date is the REG_DATE of this install")
            check_system(requests, checks, "status 200")
            check_affiliate(requests, checks, "status 200")
            uninstall(prefix, msi, checks, "status 200")

        install(prefix, msi, checks, "nothing listening")
        uninstall(prefix, msi, checks, "nothing listening")
        checks.expect(first_id is None or first_id != "reg-instance", "instance id comes from the install")
    finally:
        prefix.close()

    print(f"wine end-to-end test done after {time.time() - started:.1f} s")
    if checks.failures:
        print(f"{len(checks.failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
