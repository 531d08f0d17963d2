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
OPTIONS_BUTTON = (348, 124)
SETTINGS_ENTRY = (260, 298)
# The settings sub-menu: the two fold-out headings as they lie when the menu opens and after the first one
# has unfolded (unfolding scrolls to the bottom). The toggles' heights depend on the fonts wine finds, so
# they are looked up on the screen in their column (TOGGLE_X), below the sub-menu's header.
ADMIN_HEADING = (525, 526)
BACKGROUND_HEADING = (560, 523)
TOGGLE_X = 756
SUBMENU_TOP = 160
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

    def _pixels(self, window, x, y, width, height):
        rgb = subprocess.run(["import", "-window", window, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth",
                              "8", "rgb:-"], capture_output=True).stdout
        return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb) - 2, 3)]

    def find_toggles(self, window):
        """Centres of the toggles in the sub-menu, top to bottom: runs of bright rows in a column through their
        left part (right of the texts, left of the fold-out arrows), which the dim dividers do not reach."""
        column = self._pixels(window, TOGGLE_X - 12, SUBMENU_TOP, 1, 600 - SUBMENU_TOP)
        runs = []
        for row, pixel in enumerate(column):
            if max(pixel) > 90:
                if runs and row - runs[-1][1] <= 3:
                    runs[-1][1] = row
                else:
                    runs.append([row, row])
        return [(TOGGLE_X, SUBMENU_TOP + (first + last) // 2) for first, last in runs if last - first >= 12]

    def toggle_is_on(self, window, point):
        """Reads a toggle's state off the screen: switched on, its track is green."""
        pixels = self._pixels(window, point[0] - 18, point[1] - 8, 36, 16)
        green = sum(1 for r, g, b in pixels if g > r + 60 and g > b + 30)
        return green > len(pixels) // 4 if pixels else None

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
