#!/usr/bin/env python3
"""The Windows client (the deployable folder of scripts/build-windows.sh) on a fresh 64-bit wine prefix,
on the X display of the test run, against the Linux development service on 127.0.0.1:19206.

In order: the main screen shows the locations; a click on the round button connects (the service receives
the request) and a second click disconnects; a second start of the program hands over to the first and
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
from client_driver import (CLOSE_BUTTON, LIST_ARRIVED, ROUND_BUTTON, ClientWindow, DevService, read_text,  # noqa: E402
                           stop, wait_for)

APP_FOLDER = "drive_c/users/*/AppData/Local/Corvo Software/CorvoVPN"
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


def app_file(prefix, name):
    found = glob.glob(os.path.join(prefix.path, APP_FOLDER, name))
    return found[0] if found else None


def run(args, prefix, checks, started):
    client_window = ClientWindow()
    exe = os.path.join(args.deploy, "corvovpn-gui.exe")
    service = DevService(args.dev_service, args.work_dir)
    # Qt reads QSG_RENDER_LOOP from the Windows environment, which wine fills from WINE-prefixed variables.
    client_env = dict(prefix.env, WINEQSG_RENDER_LOOP="basic", WINEQT_FORCE_STDERR_LOGGING="1")
    client_out = open(os.path.join(args.work_dir, "client.out"), "wb")
    client = subprocess.Popen(["wine", exe], cwd=args.deploy, env=client_env, stdin=subprocess.DEVNULL,
                              stdout=client_out, stderr=client_out)
    try:
        window = wait_for(client_window.visible, 60)
        checks.expect(window is not None, f"the window shows ({time.time() - started:.1f} s)")
        if not window:
            return
        log_path = wait_for(lambda: app_file(prefix, "logs/corvo-app.log"), 30)
        listed = wait_for(lambda: LIST_ARRIVED.search(read_text(log_path)), 60)
        checks.expect(bool(listed), f"the location list arrived ({time.time() - started:.1f} s)")
        time.sleep(3)  # the loading screen fades out
        client_window.screenshot(window, os.path.join(args.screenshots, "windows-main-disconnected.png"))

        client_window.click(window, ROUND_BUTTON)
        checks.expect(service.saw_connect(), "the round button asks the service to connect")
        time.sleep(3)  # connecting, then the public address arrives
        client_window.screenshot(window, os.path.join(args.screenshots, "windows-main-connected.png"))

        client_window.click(window, ROUND_BUTTON)
        checks.expect(service.saw_disconnect(), "the second click asks the service to disconnect")

        second = subprocess.run(["wine", exe], cwd=args.deploy, env=client_env, stdin=subprocess.DEVNULL,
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
    finally:
        stop(client)
        stop(service.process)
        client_out.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deploy", required=True, help="the client's deployable folder (Windows build)")
    parser.add_argument("--dev-service", required=True, help="the Linux development service")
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
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    prefix = WinePrefix(os.path.join(args.work_dir, "prefix"), arch="win64")
    checks = Checks()
    started = time.time()
    try:
        prefix.create()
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
