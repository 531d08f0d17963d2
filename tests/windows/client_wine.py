#!/usr/bin/env python3
"""The Windows client (the deployable folder of scripts/build-windows.sh, placed under the prefix's program
folder) on a fresh 64-bit wine prefix, on the X display of the test run, against the Linux development
service on 127.0.0.1:19206, with the tests' Windows service program registered as the VPN service in wine's
service control manager (manual start, stopped).

In order: the shown window starts the stopped service; the main screen shows the locations; a click on the
round button connects (the service receives the request) and a second click disconnects; a service stopped
behind the client's back is started again; in the settings sub-menu the service's start-type toggle changes
the start type in the control manager and follows changes made behind the client's back, and the
start-with-Windows toggle asks the VPN service for the start entry with the installed program's command line
and follows the entry in the prefix's registry; a second start of the program hands over to the first and
exits 0; the close button hides the window to the tray and the program keeps running; the log and the
settings file are in the prefix's user folder, the log with the same record layout as on Linux.
Screenshots go to --screenshots as windows-*.png.

Exit code 77 (skipped) without the deployable folder: the Windows build did not run (no Qt SDK).
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "setuphook", "tests", "e2e"))
from wineprefix import WinePrefix  # noqa: E402
from client_driver import (ADMIN_HEADING, BACKGROUND_HEADING, CLOSE_BUTTON, LIST_ARRIVED, OPTIONS_BUTTON,  # noqa: E402
                           ROUND_BUTTON, SETTINGS_ENTRY, ClientWindow, DevService, read_text, stop, wait_for)

APP_FOLDER = "drive_c/users/*/AppData/Local/Corvo Software/CorvoVPN"
# Where the client is installed in the prefix: a path with a space, as the installer's.
INSTALL_FOLDER = "drive_c/Program Files (x86)/CorvoVPN"
INSTALLED_EXE = "C:\\Program Files (x86)\\CorvoVPN\\corvovpn-gui.exe"
SERVICE_NAME = "CorvoVPN-Service"
RUN_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
APPROVED_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"
# A poll of the client's start-up settings (1.5 s), the toggle's animation, and room for a loaded machine.
FOLLOW_TIMEOUT = 10
# "[    0.193] T#0  [Info    ] [Settings             ] [::Settings:68]  text", as the Linux build writes it.
LOG_RECORD = re.compile(r"^(  !!!  )?\[ *\d+\.\d{3}\] T#\d+ +\[\w+ *\] \[[^\]]+\] \[[^\]]*\]")


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, label):
        print(f"{'ok  ' if condition else 'FAIL'} {label}", flush=True)
        if not condition:
            self.failures.append(label)
        return condition


class WindowsMachine:
    """The prefix's service control manager and registry, as the client reads them. Service state comes
    from wine's sc; the start type from the tests' service program (wine's sc has no "qc" or "config")."""

    def __init__(self, prefix, service_program):
        self.prefix = prefix
        self.service_program = service_program

    def _run(self, *args):
        result = self.prefix.run(list(args), timeout=60)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def register_service(self):
        code, _ = self._run("sc", "create", SERVICE_NAME, "binPath=", self.prefix.windows_path(self.service_program),
                            "start=", "demand")
        return code == 0

    def service_state(self):
        """"RUNNING", "STOPPED", ... as sc query says."""
        _, out = self._run("sc", "query", SERVICE_NAME)
        match = re.search(r"STATE\s*:\s*\d+\s+(\w+)", out)
        return match.group(1) if match else None

    def stop_service(self):
        return self._run("sc", "stop", SERVICE_NAME)[0] == 0

    def start_type(self):
        code, out = self._run(self.service_program, "start-type", SERVICE_NAME)
        return out.strip() if code == 0 else None

    def set_start_type(self, start_type):
        return self._run(self.service_program, "start-type", SERVICE_NAME, start_type)[0] == 0

    def write_start_entry(self, name, command, approval_byte):
        """The machine-wide start entry and its approval (the first byte: 02 enabled, 03 switched off) in the
        64-bit view, as the VPN service keeps them."""
        approval = f"{approval_byte:02x}" + "00" * 11
        return (self._run("reg", "add", RUN_KEY, "/v", name, "/t", "REG_SZ", "/d", command, "/f", "/reg:64")[0] == 0
                and self._run("reg", "add", APPROVED_KEY, "/v", name, "/t", "REG_BINARY", "/d", approval, "/f",
                              "/reg:64")[0] == 0)


def install_client(deploy, prefix):
    """The deployable folder in the prefix's program folder (hard links where the file system allows)."""
    target = os.path.join(prefix.path, INSTALL_FOLDER)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if subprocess.run(["cp", "-al", deploy, target], stderr=subprocess.DEVNULL).returncode != 0:
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(deploy, target)
    return os.path.join(target, "corvovpn-gui.exe")


def app_file(prefix, name):
    found = glob.glob(os.path.join(prefix.path, APP_FOLDER, name))
    return found[0] if found else None


def run(args, prefix, checks, started):
    client_window = ClientWindow()
    machine = WindowsMachine(prefix, args.test_service)
    checks.expect(machine.register_service() and machine.service_state() == "STOPPED"
                  and machine.start_type() == "demand",
                  f"the tests' service program is {SERVICE_NAME} in wine's service control manager, stopped, manual")
    exe = install_client(args.deploy, prefix)
    service = DevService(args.dev_service, args.work_dir)
    # Qt reads QSG_RENDER_LOOP from the Windows environment, which wine fills from WINE-prefixed variables.
    client_env = dict(prefix.env, WINEQSG_RENDER_LOOP="basic", WINEQT_FORCE_STDERR_LOGGING="1")
    client_out = open(os.path.join(args.work_dir, "client.out"), "wb")
    client = subprocess.Popen(["wine", exe], cwd=os.path.dirname(exe), env=client_env, stdin=subprocess.DEVNULL,
                              stdout=client_out, stderr=client_out)
    try:
        window = wait_for(client_window.visible, 60)
        checks.expect(window is not None, f"the window shows ({time.time() - started:.1f} s)")
        if not window:
            return
        log_path = wait_for(lambda: app_file(prefix, "logs/corvo-app.log"), 30)
        listed = wait_for(lambda: LIST_ARRIVED.search(read_text(log_path)), 60)
        checks.expect(bool(listed), f"the location list arrived ({time.time() - started:.1f} s)")
        checks.expect(wait_for(lambda: machine.service_state() == "RUNNING", 20),
                      "the shown window starts the stopped service")
        time.sleep(3)  # the loading screen fades out
        client_window.screenshot(window, os.path.join(args.screenshots, "windows-main-disconnected.png"))

        client_window.click(window, ROUND_BUTTON)
        checks.expect(service.saw_connect(), "the round button asks the service to connect")
        time.sleep(3)  # connecting, then the public address arrives
        client_window.screenshot(window, os.path.join(args.screenshots, "windows-main-connected.png"))

        client_window.click(window, ROUND_BUTTON)
        checks.expect(service.saw_disconnect(), "the second click asks the service to disconnect")

        check_service_restart(machine, checks, log_path)
        check_settings(args, client_window, window, machine, service, checks)

        second = subprocess.run(["wine", exe], cwd=os.path.dirname(exe), env=client_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        checks.expect(second.returncode == 0 and client.poll() is None,
                      f"a second start hands over and exits with {second.returncode} (0), the first keeps running")

        client_window.click(window, CLOSE_BUTTON)
        hidden = wait_for(lambda: client_window.visible() is None, 15)
        time.sleep(1)
        checks.expect(bool(hidden) and client.poll() is None, "the close button hides the window, the program runs on")

        log_path = app_file(prefix, "logs/corvo-app.log")
        settings = app_file(prefix, "application")
        # A record's text may span lines; each record starts with its time stamp, or with the mark of an error.
        lines = open(log_path, errors="replace").read().splitlines() if log_path else []
        records = [line for line in lines if line.startswith(("[", "  !!!  ["))]
        checks.expect(len(records) > 20 and all(LOG_RECORD.match(line) for line in records),
                      f"log file in the prefix's user folder, records as on Linux: {log_path}")
        checks.expect(settings is not None and os.path.getsize(settings) > 0,
                      f"settings file in the prefix's user folder: {settings}")
        # Wine gives the client the rights to change the service itself; were they refused, the client would
        # fall back to an elevated PowerShell, which a wine prefix does not have.
        fallback = [line for line in lines if "setServiceState --" in line or "runElevationToAdmin" in line]
        print(f"service control through the elevated fallback: {fallback or 'not needed'}", flush=True)
    finally:
        stop(client)
        stop(service.process)
        client_out.close()


def check_service_restart(machine, checks, log_path):
    """A service stopped behind the client's back is seen at the next poll and started again while the window
    is shown."""
    checks.expect(machine.stop_service() and wait_for(lambda: machine.service_state() == "STOPPED", 10),
                  "sc stop stops the service")
    checks.expect(wait_for(lambda: machine.service_state() == "RUNNING", 20)
                  and "Service is not running, starting..." in read_text(log_path),
                  "the client sees it stopped and starts it again")


def check_settings(args, client_window, window, machine, service, checks):
    def shot(name):
        client_window.screenshot(window, os.path.join(args.screenshots, f"windows-{name}.png"))

    def follows(point, on):
        return wait_for(lambda: client_window.toggle_is_on(window, point) == on, FOLLOW_TIMEOUT) is not None

    client_window.click(window, OPTIONS_BUTTON)
    time.sleep(1)
    shot("options-menu")
    client_window.click(window, SETTINGS_ENTRY)
    time.sleep(1)
    shot("settings")
    client_window.click(window, ADMIN_HEADING)
    time.sleep(1.5)
    shot("settings-admin")
    client_window.click(window, BACKGROUND_HEADING)
    time.sleep(1.5)
    shot("settings-unfolded")
    toggles = client_window.find_toggles(window)
    if not checks.expect(len(toggles) == 2, f"settings unfolded: two toggles at {toggles}"):
        return
    app_toggle, service_toggle = toggles
    checks.expect(client_window.toggle_is_on(window, service_toggle) is False
                  and client_window.toggle_is_on(window, app_toggle) is False,
                  "both start-up toggles off (manual service, no start entry)")

    # The service's start type: the click changes it in the control manager, the toggle follows the machine.
    client_window.click(window, service_toggle)
    checks.expect(wait_for(lambda: machine.start_type() == "auto", FOLLOW_TIMEOUT)
                  and follows(service_toggle, True),
                  "a click on the service toggle sets the service to start automatically; the toggle follows")
    shot("settings-service-autostart")
    checks.expect(machine.set_start_type("demand") and follows(service_toggle, False),
                  "start type set to manual behind the client's back: the toggle follows")
    checks.expect(machine.set_start_type("auto") and follows(service_toggle, True),
                  "and back to automatic: the toggle follows")
    # A toggle that had not followed would write "on" again and change nothing.
    client_window.click(window, service_toggle)
    checks.expect(wait_for(lambda: machine.start_type() == "demand", FOLLOW_TIMEOUT)
                  and follows(service_toggle, False),
                  "the next click sets it back to manual")

    # Start with Windows: the client only asks the VPN service, which owns the machine-wide start entry.
    expected_command = f'"{INSTALLED_EXE}" --tray-minimized'
    client_window.click(window, app_toggle)
    asked = wait_for(lambda: re.findall(r'saEnableAutostart: start entry "(.*)" with command "(.*)"$', service.text(),
                                        re.M), FOLLOW_TIMEOUT)
    checks.expect(asked == [("CorvoVPN", expected_command)],
                  f"the start-with-Windows toggle asks the service for the entry CorvoVPN = {expected_command}: {asked}")
    time.sleep(3)
    checks.expect(client_window.toggle_is_on(window, app_toggle) is False,
                  "the toggle stays off while the machine has no start entry")
    # The real service writes the entry into the machine's registry; the Linux development service keeps its
    # own stand-in registry and cannot reach the prefix's, so the test writes it on the service's behalf.
    checks.expect(machine.write_start_entry("CorvoVPN", expected_command, 0x02)
                  and follows(app_toggle, True),
                  "once the start entry exists, the toggle follows")
    shot("settings-app-autostart")
    client_window.click(window, app_toggle)
    checks.expect(wait_for(lambda: 'saDisableAutostart: start entry "CorvoVPN" switched off' in service.text(),
                           FOLLOW_TIMEOUT) is not None,
                  "the next click asks the service to switch the entry off")
    checks.expect(machine.write_start_entry("CorvoVPN", expected_command, 0x03)
                  and follows(app_toggle, False),
                  "the entry switched off (as the task manager does): the toggle follows")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deploy", required=True, help="the client's deployable folder (Windows build)")
    parser.add_argument("--dev-service", required=True, help="the Linux development service")
    parser.add_argument("--test-service", required=True,
                        help="the tests' Windows service program (libs/WinUtils/tests/wine), registered as the VPN service")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.deploy, "corvovpn-gui.exe")):
        print(f"SKIP: no Windows build of the client in {args.deploy} (scripts/build-windows.sh, needs the Qt SDK "
              "for MinGW: $CORVO_QT_MINGW or ../shared/qt5-mingw/)")
        return 77
    if not os.environ.get("DISPLAY"):
        print("needs an X display (scripts/run-tests.sh runs ctest under xvfb-run)")
        return 1

    args.work_dir = os.path.abspath(args.work_dir)
    args.deploy = os.path.abspath(args.deploy)
    if not os.path.isfile(args.test_service):
        print(f"no Windows service program for the test: {args.test_service}")
        return 1
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    prefix = WinePrefix(os.path.join(args.work_dir, "prefix"), arch="win64")
    checks = Checks()
    started = time.time()
    try:
        prefix.create()
        prefix.restart()
        print(f"64-bit prefix ready after {time.time() - started:.1f} s", flush=True)
        run(args, prefix, checks, time.time())
    finally:
        prefix.close()
    print(f"done after {time.time() - started:.1f} s")
    if checks.failures:
        print(f"{len(checks.failures)} check(s) failed; client output: {os.path.join(args.work_dir, 'client.out')}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
