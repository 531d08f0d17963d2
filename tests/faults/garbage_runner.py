#!/usr/bin/env python3
"""Garbage fed to the real client's two sockets, then the proof that it still works.

Table of garbage kinds (random bytes, a huge frame size, a frame cut short, a plausible header and then
silence, a flood of connections) x where it goes, one client throughout:
  service port  the runner's own server on 127.0.0.1:19206 answers the client's connections with the
                garbage; then the real development service takes the port and the client must show the
                locations again and connect.
  guard         the garbage goes to the single-instance guard's local server of the running client, with
                the window hidden; kept-open connections stay open while a second start of the program
                runs, which must hand over and exit 0 and bring the first window back. The client must
                keep answering, and its memory after all guard rows stays within a bound of the memory
                before them.
Random bytes come from the printed seed.
"""
import random
import socket
import struct
import subprocess
import threading
import time

import faultlib
from faultlib import Failure, check, wait_until

# The client runs with a descriptor limit below the flood, as a real flood of about a thousand connections
# would meet the usual limit of 1024: a guard that kept every connection would lose its server.
CLIENT_FILE_LIMIT = 256
FLOOD_CONNECTIONS = 400
GROWTH_BOUND_MIB = 30
SERVICE_ARGS = ["--init-delay", "50", "--connect-delay", "300", "--status-delay", "100",
                "--disconnect-delay", "100"]

# What each kind sends on one connection, given the size of the port's frame length field, and whether
# the connection then stays open (True) or is closed. The remote-objects link frames with 4 bytes, the
# guard with 8 (both big-endian).
KINDS = {
    "random bytes": lambda rng, header: (rng.randbytes(4096), False),
    "huge frame size": lambda rng, header: (b"\x7f" + b"\xff" * (header - 2) + b"\xf0" + rng.randbytes(64), True),
    "truncated frame": lambda rng, header: ((200).to_bytes(header, "big") + rng.randbytes(50), False),
    "header, then silence": lambda rng, header: ((48).to_bytes(header, "big") + struct.pack(">H", 1), True),
}


class GarbageServer:
    """Listens on the service's port and answers every connection with one kind of garbage."""

    def __init__(self, make_bytes):
        self.make_bytes = make_bytes
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", faultlib.SERVICE_PORT))
        self.listener.listen(16)
        self.listener.settimeout(0.2)
        self.kept = []
        self.served = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            payload, keep_open = self.make_bytes()
            try:
                connection.sendall(payload)
            except OSError:
                pass
            self.served += 1
            if keep_open:
                self.kept.append(connection)
            else:
                connection.close()

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()
        for connection in self.kept:
            connection.close()


class GarbageRunner:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.folders = faultlib.Folders(args, separate_service_root=True)
        self.service = faultlib.Service(self.folders, SERVICE_ARGS)
        self.client = faultlib.Client(self.folders)
        self.memory_before_guard_rows = None

    # ---- the service port ----

    def feed_service_port(self, kind):
        self.service.stop()
        self.client.wait_loading_screen()
        server = GarbageServer(lambda: KINDS[kind](self.rng, 4))
        try:
            wait_until(lambda: server.served >= 1, faultlib.STEP_TIMEOUT, "the client to connect to the garbage")
            time.sleep(2.0)     # it has read the bytes and keeps trying
            check(self.client.probe.visible("LoadingScreen"), "the client left the loading screen on garbage")
        finally:
            server.stop()
        self.service.start()
        self.client.wait_main_screen(faultlib.START_TIMEOUT)
        self.client.connect_and_disconnect()
        return f"; {server.served} connection(s) served garbage"

    # ---- the guard ----

    def guard_socket(self):
        sockets = self.folders.guard_sockets()
        check(len(sockets) == 1, f"expected the guard's one socket in the private temp folder, found {sockets}")
        return sockets[0]

    @staticmethod
    def connect_guard(path):
        """A connection to the guard; a full backlog is tried again while the guard accepts (or gives up)."""
        deadline = time.monotonic() + 2
        while True:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.settimeout(5)
            try:
                connection.connect(path)
                return connection
            except (BlockingIOError, socket.timeout):
                connection.close()
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.01)
            except OSError as error:
                connection.close()
                raise Failure(f"cannot connect to the guard's socket: {error}")

    def open_guard_connections(self, kind):
        path = self.guard_socket()
        count = FLOOD_CONNECTIONS if kind == "flood of connections" else 1
        kept = []
        for _ in range(count):
            connection = self.connect_guard(path)
            if connection is None:
                continue
            if kind == "flood of connections":
                kept.append(connection)
                continue
            payload, keep_open = KINDS[kind](self.rng, 8)
            try:
                connection.sendall(payload)
            except OSError:
                pass
            if keep_open:
                kept.append(connection)
            else:
                connection.close()
        return kept

    def second_start(self):
        """A second start of the program: hands over to the running one and exits 0."""
        try:
            second = subprocess.run([self.args.client], env=self.folders.gui_env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=faultlib.START_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the second start did not end")
        check(second.returncode == 0, f"the second start exited {second.returncode}: {second.stderr[-400:]!r}")

    def feed_guard(self, kind):
        probe = self.client.probe
        probe.ask(op="windows", visible=False)
        wait_until(lambda: not probe.visible("MainScreen"), faultlib.STEP_TIMEOUT, "the window to hide")
        kept = self.open_guard_connections(kind)
        try:
            self.second_start()
            wait_until(lambda: probe.visible("MainScreen"), faultlib.STEP_TIMEOUT,
                       "the first window to come back after the second start")
        finally:
            for connection in kept:
                connection.close()
        check(self.client.process.poll() is None, "the client ended")
        self.client.wait_main_screen(faultlib.STEP_TIMEOUT)
        memory = self.client.memory()
        return f"; {len(kept)} connection(s) kept open; RSS {memory['rss'] / faultlib.MIB:.1f} MiB"

    def check_guard_memory(self):
        after = self.client.memory()
        before = self.memory_before_guard_rows
        for key in ("rss", "anonymous"):
            growth = (after[key] - before[key]) / faultlib.MIB
            print(f"{key} over the guard rows: {before[key] / faultlib.MIB:.1f} -> {after[key] / faultlib.MIB:.1f} MiB "
                  f"({growth:+.1f}, bound +{GROWTH_BOUND_MIB})", flush=True)
            check(growth <= GROWTH_BOUND_MIB, f"{key} grew by {growth:.1f} MiB over the guard rows")
        return ""

    def run_row(self, row):
        target, kind = row
        if target == "service port":
            return self.feed_service_port(kind)
        if target == "guard":
            if self.memory_before_guard_rows is None:
                self.memory_before_guard_rows = self.client.memory()
            return self.feed_guard(kind)
        return self.check_guard_memory()

    def run(self):
        faultlib.ensure_port_free()
        rows = [("service port", kind) for kind in KINDS]
        rows += [("guard", kind) for kind in list(KINDS) + ["flood of connections"]]
        rows.append(("memory", "after the guard rows"))
        try:
            self.service.start()
            self.client.start(file_limit=CLIENT_FILE_LIMIT)
            self.client.wait_main_screen()
            return faultlib.run_rows("garbage runner", self.args.seed, rows, self.run_row)
        finally:
            self.client.quit()
            self.service.stop()
            self.folders.remove()


def main():
    args = faultlib.parse_args(__doc__)
    faultlib.ensure_display()
    raise SystemExit(0 if GarbageRunner(args).run() else 1)


if __name__ == "__main__":
    main()
