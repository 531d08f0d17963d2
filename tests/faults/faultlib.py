"""What the fault runners share: private folders, the client with its inspection probe, the development
service, the client's stores and log, and a seeded random source whose seed is printed.

The client is observed through tests/e2e/InspectionProbe.cpp (LD_PRELOAD), as in the end-to-end test.
Nothing here takes the port lock: a whole-suite run holds it around ctest (see the README), and taking it
again from a child would wait for ever.
"""
import argparse
import json
import os
import random
import resource
import shutil
import signal
import stat
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_folders import private_environment  # noqa: E402

SERVICE_PORT = 19206
START_TIMEOUT = 40          # seconds: a loaded 2-core machine starts the client slowly
STEP_TIMEOUT = 20
MIB = 1024


class Failure(Exception):
    """A broken expectation; the runner prints it with the row and the seed."""


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        try:
            if condition():
                return
        except (OSError, ValueError, json.JSONDecodeError):
            pass        # the probe is not there yet, or went away while it was asked
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def check(condition, what):
    if not condition:
        raise Failure(what)


def parse_args(description, extra=None):
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("client", "service", "probe", "inspect"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--seed", type=int, default=None,
                        help="seed of the random choices (default: CORVO_FAULT_SEED or a new one, printed)")
    parser.add_argument("--keep", action="store_true", help="keep the private folders for a look afterwards")
    if extra:
        extra(parser)
    args = parser.parse_args()
    if args.seed is None:
        args.seed = int(os.environ.get("CORVO_FAULT_SEED") or random.SystemRandom().randrange(1, 2**31))
    return args


def ensure_display():
    """Runs the calling script again under xvfb-run when there is no X display."""
    if os.environ.get("DISPLAY"):
        return
    if not shutil.which("xvfb-run"):
        sys.exit("no X display and no xvfb-run (scripts/install-deps.sh)")
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)


def ensure_port_free(port=SERVICE_PORT):
    with socket.socket() as s:
        # Only a listener counts as in use, not connections of an earlier run still in TIME_WAIT.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            sys.exit(f"port {port} on 127.0.0.1 is in use (a service, the development service or another test "
                     f"run?); the client can only use that port. Stop the other user and run again.")


def memory_kib(pid):
    """RSS and anonymous memory of a process, KiB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Anonymous:"):
                values[parts[0][:-1].lower()] = int(parts[1])
    return values


class Probe:
    """One JSON request per line to the client's inspection probe, one reply per line."""

    def __init__(self, path, process, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if process.poll() is not None:
                    raise Failure(f"the client ended at start (exit code {process.returncode})")
                if time.monotonic() > deadline:
                    raise Failure("the client's inspection probe did not answer")
                time.sleep(0.05)
        self.sock.settimeout(STEP_TIMEOUT)      # a client that stopped answering fails the row, not the run
        self.reader = self.sock.makefile("r")

    def ask(self, **request):
        self.sock.sendall((json.dumps(request) + "\n").encode())
        line = self.reader.readline()
        if not line:
            raise Failure("the client closed its inspection probe")
        return json.loads(line)

    def prop(self, name, prop, within=""):
        return self.ask(op="item", name=name, within=within, props=[prop]).get("props", {}).get(prop)

    def visible(self, name, within=""):
        return bool(self.ask(op="item", name=name, within=within).get("visible"))

    def click(self, name):
        check(self.ask(op="click", name=name).get("ok"), f"cannot click {name}")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Folders:
    """A private home, profile, temp folder (the single-instance block lives there) and stand-in system.

    The service gets a system root of its own when the runner starts and stops it itself: otherwise the
    client, which starts a stopped service while its window is shown, would race the runner for the port.
    """

    def __init__(self, args, separate_service_root=False):
        self.args = args
        self.root, self.env = private_environment("corvo-faults-")
        self.env.pop("LD_PRELOAD", None)
        self.env.pop("CORVO_E2E_PROBE", None)
        self.service_env = dict(self.env)
        if separate_service_root:
            self.service_env["CORVO_SYSTEM_ROOT"] = os.path.join(self.root, "service-system-root")
            os.makedirs(self.service_env["CORVO_SYSTEM_ROOT"], exist_ok=True)
        self.probe_path = os.path.join(self.root, "probe.sock")
        self.gui_env = dict(self.env, QT_QPA_PLATFORM="xcb", QSG_RENDER_LOOP="basic", LIBGL_ALWAYS_SOFTWARE="1")
        self.probed_env = dict(self.gui_env, LD_PRELOAD=args.probe, CORVO_E2E_PROBE=self.probe_path)
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "Corvo Software")
        self.settings_file = os.path.join(config, "CorvoVPN", "application")
        self.tray_settings_file = os.path.join(config, "CorvoVPN.conf")
        self.log_file = os.path.join(self.env["XDG_DATA_HOME"], "Corvo Software", "CorvoVPN", "logs", "corvo-app.log")
        self.tmp = self.env["TMPDIR"]

    def remove(self):
        if self.args.keep:
            print(f"private folders kept: {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def log_size(self):
        try:
            return os.path.getsize(self.log_file)
        except OSError:
            return 0

    def log_since(self, offset):
        try:
            with open(self.log_file, "rb") as f:
                f.seek(offset)
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stored_settings(self):
        """The settings file as the program decodes it (StoreInspect.cpp)."""
        out = subprocess.run([self.args.inspect, self.settings_file], env=self.env, capture_output=True,
                             text=True, timeout=30)
        if out.returncode != 0:
            raise Failure(f"the settings inspection failed: {out.stderr.strip()}")
        return json.loads(out.stdout)

    def guard_sockets(self):
        """The single-instance guard's local server: the one socket in the private temp folder."""
        found = []
        for name in os.listdir(self.tmp):
            path = os.path.join(self.tmp, name)
            try:
                if stat.S_ISSOCK(os.stat(path).st_mode):
                    found.append(path)
            except OSError:
                pass
        return found


class Service:
    """The development service, started and stopped by the runner."""

    def __init__(self, folders, args=()):
        self.folders = folders
        self.arguments = list(args)
        self.process = None

    def start(self):
        self.process = subprocess.Popen([self.folders.args.service] + self.arguments, env=self.folders.service_env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

        def listening():
            check(self.process.poll() is None, f"the development service ended at start ({self.process.returncode})")
            with socket.create_connection(("127.0.0.1", SERVICE_PORT), timeout=1):
                return True
        wait_until(listening, STEP_TIMEOUT, "the development service to listen")

    def stop(self, sig=signal.SIGTERM):
        if not self.process or self.process.poll() is not None:
            return
        self.process.send_signal(sig)
        try:
            self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"the development service did not end on signal {sig}")


class Client:
    """The client with its inspection probe."""

    def __init__(self, folders):
        self.folders = folders
        self.process = None
        self.probe = None

    @property
    def pid(self):
        return self.process.pid

    def spawn(self, arguments=(), file_limit=None):
        """Starts the client without waiting for anything; `file_limit` lowers its descriptor limit."""
        def limit_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (file_limit, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
        self.process = subprocess.Popen([self.folders.args.client] + list(arguments), env=self.folders.probed_env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=limit_files if file_limit else None)
        self.probe = None

    def attach(self):
        self.probe = Probe(self.folders.probe_path, self.process)
        return self.probe

    def start(self, arguments=(), file_limit=None):
        self.spawn(arguments, file_limit)
        return self.attach()

    def first_frame_shown(self):
        return self.probe.ask(op="frames").get("firstFrameNs", 0) > 0

    def wait_main_screen(self, timeout=START_TIMEOUT):
        """Locations listed, loading screen gone."""
        wait_until(lambda: (self.probe.prop("CountryList", "count") or 0) > 0, timeout, "the location list")
        wait_until(lambda: not self.probe.visible("LoadingScreen"), STEP_TIMEOUT, "the loading screen to hide")

    def wait_loading_screen(self, timeout=STEP_TIMEOUT):
        wait_until(lambda: self.probe.visible("LoadingScreen"), timeout, "the loading screen")

    def connection_state(self):
        return self.probe.prop("ConnectionMenu", "connectionState")

    def connect_and_disconnect(self):
        """A click on the connect button reaches Connected; another one Disconnected."""
        wait_until(lambda: self.connection_state() == 0, STEP_TIMEOUT, "the disconnected state")
        self.probe.click("ConnectButton")
        wait_until(lambda: self.connection_state() == 2, STEP_TIMEOUT, "the connected state")
        self.probe.click("ConnectButton")
        wait_until(lambda: self.connection_state() == 0, STEP_TIMEOUT, "the disconnected state again")

    def kill(self):
        if self.probe:
            self.probe.close()
            self.probe = None
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def quit(self):
        """Ends the client the way the user does; a kill if it does not end."""
        if not self.process or self.process.poll() is not None:
            return
        try:
            if self.probe:
                self.probe.ask(op="quit")
            self.process.wait(timeout=STEP_TIMEOUT)
        except (OSError, ValueError, Failure, subprocess.TimeoutExpired):
            self.kill()
        finally:
            if self.probe:
                self.probe.close()
                self.probe = None

    def memory(self):
        return memory_kib(self.process.pid)


def run_rows(title, seed, rows, run_row):
    """Runs every row of a table; stops at the first failure and prints what reproduces it."""
    print(f"{title}: seed {seed} (reproduce with --seed {seed} or CORVO_FAULT_SEED={seed})", flush=True)
    started = time.monotonic()
    for number, row in enumerate(rows, 1):
        row_started = time.monotonic()
        try:
            detail = run_row(row)
        except Failure as failure:
            print(f"FAILED row {number}/{len(rows)} {row}: {failure}", flush=True)
            print(f"reproduce with --seed {seed}", flush=True)
            return False
        print(f"row {number}/{len(rows)} {row}: ok ({time.monotonic() - row_started:.1f} s){detail or ''}",
              flush=True)
    print(f"{title}: {len(rows)} rows passed in {time.monotonic() - started:.0f} s", flush=True)
    return True
