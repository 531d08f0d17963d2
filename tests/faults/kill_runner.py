#!/usr/bin/env python3
"""kill -9 of the client at moments where it may be writing what it keeps, then a restart.

Table: moments of start-up (before and after the first frame), of a connect, and inside the save debounce
after a change the client keeps (a picked location, a recent location, the start-with-system toggle, the
window hidden to the tray and shown again: a usage event queued and the tray's reminder flag) x delays drawn
from the printed seed. After each kill, before the restart: the settings file decodes with the program's
own code and still holds every queued event it held before the action; the tray settings parse and a flag
set before stays set; the toggle reads its old or its new value. After the restart: no load error in the
log, the main screen with its locations, a connect and a disconnect, and the restarted client writes the
queue it loaded plus its own new event.
"""
import collections
import configparser
import json
import random
import time

import faultlib
from faultlib import Failure, check, wait_until

DELAYS_PER_MOMENT = 2
SERVICE_ARGS = ["--connect-delay", "300", "--status-delay", "100", "--disconnect-delay", "100"]
CANDIDATES = ("US DE FR GB NL SE CA JP AU AT BE BR CH CZ DK ES FI IE IT NO PL PT SG").split()


def event_bag(stored):
    """The queued events as a multiset (equal events queued twice count twice)."""
    return collections.Counter(json.dumps(entry, sort_keys=True) for entry in stored.get("analytics", []))


def tray_flags(folders):
    """The tray's reminder flags as stored; a file that does not parse fails the row."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    try:
        parser.read(folders.tray_settings_file, encoding="utf-8")
    except configparser.Error as error:
        raise Failure(f"the tray settings do not parse: {error}")
    section = parser["tray-settings"] if parser.has_section("tray-settings") else {}
    return {key: section.get(key) for key in ("isTrayMinimizedMsgShown", "isTrayAutostartMsgShown")}


class KillRunner:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.folders = faultlib.Folders(args)
        self.service = faultlib.Service(self.folders, SERVICE_ARGS)
        self.client = faultlib.Client(self.folders)
        self.toggle_before = None
        self.toggle_after_click = None

    # ---- moments: each brings the client to its moment, waits the row's delay and returns ----

    def start_before_first_frame(self, delay):
        self.client.quit()
        self.client.spawn()
        time.sleep(delay)

    def start_after_first_frame(self, delay):
        self.client.quit()
        self.client.start()
        wait_until(self.client.first_frame_shown, faultlib.START_TIMEOUT, "the first frame")
        time.sleep(delay)

    def during_connect(self, delay):
        self.client.probe.click("ConnectButton")
        time.sleep(delay)

    def rows_on_screen(self):
        """Location rows wholly inside the list's view (a click on another one would land elsewhere)."""
        probe = self.client.probe
        lx, ly, lw, lh = probe.ask(op="item", name="CountryList").get("rect", [0, 0, 0, 0])
        found = []
        for iso in CANDIDATES:
            row = probe.ask(op="item", name=f"CountryRow_{iso}", within="CountryList")
            if not row.get("visible"):
                continue
            x, y, w, h = row["rect"]
            if x >= lx and y >= ly and x + w <= lx + lw and y + h <= ly + lh:
                found.append(iso)
        return found

    def pick_location(self, delay):
        probe = self.client.probe
        selected = probe.prop("CountryList", "selectedCountryIso")
        choices = [iso for iso in self.rows_on_screen() if iso != selected]
        check(choices, "no location row on screen to pick")
        probe.click(f"CountryRow_{self.rng.choice(choices)}")
        time.sleep(delay)

    def pick_recent_location(self, delay):
        probe = self.client.probe
        probe.click("RecentTab")
        wait_until(lambda: (probe.prop("CountryList", "count") or 0) > 0, faultlib.STEP_TIMEOUT,
                   "recent locations (every row connects once)")
        recent = self.rows_on_screen()
        check(recent, "no recent location row on screen")
        probe.click(f"CountryRow_{self.rng.choice(recent)}")
        time.sleep(delay)

    def toggle_start_with_system(self, delay):
        self.open_settings()
        self.toggle_before = self.client.probe.prop("AppAutoStartToggle", "checkedValue")
        self.client.probe.click("AppAutoStartToggle")
        time.sleep(delay)

    def hide_to_tray_and_show(self, delay):
        probe = self.client.probe
        probe.click("CloseButton")
        wait_until(lambda: not probe.visible("MainScreen"), faultlib.STEP_TIMEOUT, "the window to hide")
        probe.ask(op="windows", visible=True)
        time.sleep(delay)

    MOMENTS = [
        ("start, before the first frame", start_before_first_frame, 0.0, 0.6),
        ("start, after the first frame", start_after_first_frame, 0.0, 2.5),
        ("connect", during_connect, 0.0, 1.0),
        ("pick a location", pick_location, 0.0, 2.5),
        ("pick a recent location", pick_recent_location, 0.0, 2.5),
        ("start-with-system toggle", toggle_start_with_system, 0.0, 1.0),
        ("hide to the tray and show", hide_to_tray_and_show, 0.0, 2.5),
    ]

    # ---- helpers ----

    def open_settings(self):
        probe = self.client.probe
        probe.click("OptionsButton")
        wait_until(lambda: probe.visible("OptionsEntry_5"), faultlib.STEP_TIMEOUT, "the options menu")
        probe.click("OptionsEntry_5")
        wait_until(lambda: probe.visible("AppAutoStartToggle"), faultlib.STEP_TIMEOUT, "the settings page")

    def close_settings(self):
        probe = self.client.probe
        probe.click("BackToLocationsButton")
        wait_until(lambda: probe.visible("CountryList"), faultlib.STEP_TIMEOUT, "the location list again")

    def ensure_disconnected(self):
        """The service keeps a connection the killed client asked for; the restarted client shows it."""
        state = self.client.connection_state
        wait_until(lambda: state() in (0, 2), faultlib.STEP_TIMEOUT, "a settled connection state")
        if state() == 2:
            self.client.probe.click("ConnectButton")
            wait_until(lambda: state() == 0, faultlib.STEP_TIMEOUT, "the disconnection")

    def restart(self):
        offset = self.folders.log_size()
        self.client.start()
        self.client.wait_main_screen()
        log = self.folders.log_since(offset)
        for sentence in ("Failed to load settings", "Failed to load Analytics cache"):
            check(sentence not in log, f"the restarted client logged \"{sentence}\"")
        return log

    # ---- one row ----

    def run_row(self, row):
        name, moment, delay = row
        tray_before = tray_flags(self.folders)
        stored_before = self.folders.stored_settings()
        check(stored_before.get("ok"), f"the settings file did not decode before the kill: {stored_before}")
        events_before = event_bag(stored_before)
        self.toggle_before = None

        moment(self, delay)
        self.client.kill()

        # What the kill left on disk.
        stored = self.folders.stored_settings()
        check(stored.get("ok"), f"the settings file does not decode after the kill: {stored.get('error')}")
        events = event_bag(stored)
        check(not (events_before - events), f"queued events lost: {sorted((events_before - events).elements())}")
        tray = tray_flags(self.folders)
        for key, value in tray_before.items():
            if value == "true":
                check(tray[key] == "true", f"the tray's flag {key} was set and is now {tray[key]!r}")

        # The restart.
        self.restart()
        if self.toggle_before is not None:
            self.open_settings()
            toggle = self.client.probe.prop("AppAutoStartToggle", "checkedValue")
            check(toggle in (True, False), f"the start-with-system toggle reads {toggle!r}")
            self.close_settings()
        self.ensure_disconnected()
        self.client.connect_and_disconnect()
        # It loaded what the kill left: its next save holds all of it and its own start's event.
        wait_until(lambda: not (events - event_bag(self.folders.stored_settings()))
                   and sum(event_bag(self.folders.stored_settings()).values()) > sum(events.values()),
                   faultlib.STEP_TIMEOUT, "the restarted client to save the queue it loaded plus its new event")
        return f"; events queued {sum(events_before.values())} -> {sum(events.values())}"

    def run(self):
        faultlib.ensure_port_free()
        self.service.start()
        try:
            self.restart()
            # A first connect makes the service record a recent location.
            self.client.connect_and_disconnect()
            rows = []
            for name, moment, low, high in self.MOMENTS:
                for _ in range(DELAYS_PER_MOMENT):
                    rows.append((name, moment, round(self.rng.uniform(low, high), 3)))
            return faultlib.run_rows("kill -9 runner", self.args.seed,
                                     [RowView(row) for row in rows], lambda row: self.run_row(row.row))
        finally:
            self.client.quit()
            self.service.stop()
            self.folders.remove()


class RowView:
    """A row as printed: the moment's name and the delay, not the function."""

    def __init__(self, row):
        self.row = row

    def __repr__(self):
        return f"[{self.row[0]}, kill after {self.row[2]:.3f} s]"


def main():
    args = faultlib.parse_args(__doc__)
    faultlib.ensure_display()
    raise SystemExit(0 if KillRunner(args).run() else 1)


if __name__ == "__main__":
    main()
