"""Driving the Windows client under wine from Linux: its window as X sees it, the development service's
output and the client's log. Shared by the client's wine test and the installer's test."""

import os
import re
import subprocess
import time

SERVICE_PORT = 19206
WINDOW_NAME = "^CorvoVPN$"
# Points inside the 800 x 600 window.
ROUND_BUTTON = (200, 487)
CLOSE_BUTTON = (775, 24)
# The client's log line once the service's location list has reached it.
LIST_ARRIVED = re.compile(r"saLocationsListModel rowCount: [1-9]")
# What the development service prints when a client asks it to connect.
CONNECT_REQUESTED = re.compile(r'pushSaTargetLocation "\w\w"')
DISCONNECT_REQUESTED = 'pushSaTargetLocation ""'


def wait_for(condition, timeout, step=0.3):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def read_text(path):
    if not path or not os.path.isfile(path):
        return ""
    with open(path, errors="replace") as f:
        return f.read()


class ClientWindow:
    """The program's top-level window as X sees it (wine maps each Windows window onto an X window)."""

    def visible(self):
        found = xdotool("search", "--onlyvisible", "--name", WINDOW_NAME)
        return found[0] if found else None

    def origin(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
        match = re.search(r"Position: (\d+),(\d+)", out)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def click(self, window, point):
        origin = self.origin(window)
        if not origin:
            return False
        subprocess.run(["xdotool", "mousemove", str(origin[0] + point[0]), str(origin[1] + point[1])], check=False)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], check=False)
        # Off the window again, so that no hover look stays in the next screenshot.
        subprocess.run(["xdotool", "mousemove", "1279", "1023"], check=False)
        return True

    def screenshot(self, window, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", window, path], check=False)
        print(f"screenshot {path}", flush=True)


class DevService:
    """The Linux development service on the service port, its output kept in a file the tests read."""

    def __init__(self, program, work_dir):
        self.output = os.path.join(work_dir, "service.log")
        env = dict(os.environ, CORVO_SYSTEM_ROOT=os.path.join(work_dir, "system-root"))
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen([program, "--port", str(SERVICE_PORT)], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

    def text(self):
        return read_text(self.output)

    def saw_connect(self, timeout=20):
        return wait_for(lambda: CONNECT_REQUESTED.search(self.text()), timeout) is not None

    def saw_disconnect(self, timeout=20):
        return wait_for(lambda: DISCONNECT_REQUESTED in self.text(), timeout) is not None


def stop(process, timeout=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
