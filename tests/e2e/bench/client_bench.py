#!/usr/bin/env python3
"""The client's start-up, memory, idle and animation costs as ratios to two baselines built alongside.

Baselines: (a) corvo-bench-bare-window, a bare Qt Quick window of the client's size loading one Rectangle
from its resources; (b) corvo-bench-full-window, the same with QApplication, the client's QML modules and
pictures, a shown tray icon and one settings store. The client runs against the development VPN service.

Rounds run (a), (b) and the client one after the other, the order turning each round, so that a load
that comes and goes on the machine weighs on all three alike; every figure is the median over the rounds
of the per-round ratio. Per program and round:
  first frame  from just before the program is started to the end of its first frame swap (marked in
               the program by the inspection probe, LD_PRELOAD): a mapped window the X server shows
               before anything is drawn does not count
  memory       RSS, PSS and anonymous memory 5 s after that first frame (/proc/<pid>/smaps_rollup)
  wake-ups     context switches per second of all threads while idle, window shown and then hidden
               (the client: disconnected, location list loaded, no popup, and --settle-seconds after its
               first frame, so that its start-up deliveries and their first retries are over: the
               analytics collector is unreachable here and is retried after 1, 2, 4 ... s)
  animation    frames per second and CPU share of one core: the client from the connect click through
               the spinner (the service takes --connect-delay) to the end of the connected transition;
               the baselines turning their rectangle for as long
With --connects N the script instead connects and disconnects N times and prints how memory grows, by
mapping, between the first and the last disconnected state.

Without a display it runs itself under xvfb-run. It takes the port lock the tests use.
"""
import argparse
import fcntl
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from private_folders import private_environment  # noqa: E402

PORT = 19206
PORT_LOCK = "/tmp/corvo-port-19206.lock"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")     # utime, stime


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass        # a thread that ended meanwhile
    return total


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:", "Anonymous:"):
                values[parts[0][:-1].lower()] = int(parts[1])
    return values


def mappings_kib(pid):
    """RSS per mapping name (anonymous heap pieces pooled under their kind)."""
    sizes = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if "-" in parts[0] and len(parts) >= 5 and ":" in parts[3]:
                name = parts[5] if len(parts) > 5 else "[anonymous]"
            elif parts[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(parts[1])
    return sizes


class Probe:
    def __init__(self, path, process, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if process.poll() is not None:
                    raise RuntimeError(f"{process.args[0]} ended at start")
                if time.monotonic() > deadline:
                    raise RuntimeError("the inspection probe did not answer")
                time.sleep(0.05)
        self.reader = self.sock.makefile("r")

    def ask(self, **request):
        self.sock.sendall((json.dumps(request) + "\n").encode())
        return json.loads(self.reader.readline())

    def prop(self, name, prop):
        return self.ask(op="item", name=name, props=[prop]).get("props", {}).get(prop)

    def close(self):
        self.sock.close()


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Session:
    """Private folders, the development service and the programs started in them."""

    def __init__(self, args, service_args):
        self.args = args
        self.root, self.env = private_environment("corvo-bench-")
        self.gui_env = dict(self.env, QT_QPA_PLATFORM="xcb", QSG_RENDER_LOOP="basic", LIBGL_ALWAYS_SOFTWARE="1",
                            LD_PRELOAD=args.probe, CORVO_E2E_PROBE=os.path.join(self.root, "probe.sock"))
        self.service = subprocess.Popen([args.service] + service_args, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self, program):
        """Starts a program; returns it, its probe, the seconds to its first frame and that frame's time."""
        started = time.monotonic()
        process = subprocess.Popen([program], env=self.gui_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        probe = Probe(self.gui_env["CORVO_E2E_PROBE"], process)
        first = {}
        wait_until(lambda: first.update(probe.ask(op="frames")) or first.get("firstFrameNs", 0) > 0, 30,
                   f"the first frame of {program}")
        first_frame = first["firstFrameNs"] / 1e9      # CLOCK_MONOTONIC, as time.monotonic()
        return process, probe, first_frame - started, first_frame

    @staticmethod
    def stop(process, probe):
        try:
            probe.ask(op="quit")
            probe.close()
            process.wait(timeout=10)
        except (OSError, ValueError, subprocess.TimeoutExpired):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        self.service.terminate()
        try:
            self.service.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.service.kill()
            self.service.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def wait_client_idle(probe):
    wait_until(lambda: (probe.prop("CountryList", "count") or 0) > 0, 30, "the location list")
    wait_until(lambda: not probe.ask(op="item", name="LoadingScreen").get("visible"), 15, "the loading screen to hide")
    if probe.prop("ConnectionMenu", "connectionState") != 0 or probe.prop("PopupView", "isShown"):
        raise RuntimeError("the client is not idle (connected or showing a popup)")


def wake_ups_per_second(pid, seconds):
    before = context_switches(pid)
    time.sleep(seconds)
    return (context_switches(pid) - before) / seconds


def measure(session, program, is_client, args):
    process, probe, first_frame, first_frame_at = session.start(program)
    try:
        if is_client:
            wait_client_idle(probe)
        time.sleep(max(0.0, first_frame_at + 5.0 - time.monotonic()))
        figures = {"first frame s": first_frame}
        memory = memory_kib(process.pid)
        figures.update({"RSS MiB": memory["rss"] / 1024, "PSS MiB": memory["pss"] / 1024,
                        "anonymous MiB": memory["anonymous"] / 1024})

        time.sleep(max(1.0, first_frame_at + args.settle_seconds - time.monotonic()) if is_client else 1.0)
        figures["wake-ups/s shown"] = wake_ups_per_second(process.pid, args.idle_seconds)
        probe.ask(op="windows", visible=False)
        time.sleep(1.0)
        figures["wake-ups/s hidden"] = wake_ups_per_second(process.pid, args.idle_seconds)
        probe.ask(op="windows", visible=True)
        time.sleep(1.5)

        span = args.connect_delay / 1000 + 0.9      # spinner, then the 600 ms transition and its panel
        frames_before = probe.ask(op="frames")["frames"]
        cpu_before = cpu_seconds(process.pid)
        clock = time.monotonic()
        if is_client:
            if not probe.ask(op="click", name="ConnectButton").get("ok"):
                raise RuntimeError("cannot click the connect button")
        else:
            probe.ask(op="set", name="Turning", props={"turning": True})
        time.sleep(span)
        elapsed = time.monotonic() - clock
        frames = probe.ask(op="frames")["frames"] - frames_before
        cpu = cpu_seconds(process.pid) - cpu_before
        if is_client and probe.prop("ConnectionMenu", "connectionState") != 2:
            raise RuntimeError("the client did not reach the connected state during the animation")
        figures["animation fps"] = frames / elapsed
        figures["animation CPU %"] = 100 * cpu / elapsed
        if is_client:       # the service outlives the client: leave it disconnected for the next round
            probe.ask(op="click", name="ConnectButton")
            wait_until(lambda: probe.prop("ConnectionMenu", "connectionState") == 0, 20, "the disconnection")
        return figures
    finally:
        Session.stop(process, probe)


def ratio(a, b):
    return a / b if b else float("nan")


def run_comparison(args):
    session = Session(args, ["--connect-delay", str(args.connect_delay)])
    programs = [("a", args.bare, False), ("b", args.full, False), ("client", args.client, True)]
    rounds = []
    try:
        for n in range(args.rounds):
            order = programs[n % 3:] + programs[:n % 3]
            results = {}
            for key, program, is_client in order:
                results[key] = measure(session, program, is_client, args)
            rounds.append(results)
            print(f"round {n + 1}/{args.rounds}: " + ", ".join(
                f"{key} first frame {results[key]['first frame s']:.3f} s" for key, _, _ in programs), flush=True)
    finally:
        session.close()

    # measure: (goal text, whether the client's median value / ratio to (b) meets it)
    goals = {"first frame s": ("<= 1.5x (b)", lambda value, to_b: to_b <= 1.5),
             "RSS MiB": ("<= 1.3x (b)", lambda value, to_b: to_b <= 1.3),
             "wake-ups/s shown": ("<= 1 /s", lambda value, to_b: value <= 1),
             "wake-ups/s hidden": ("<= 1 /s", lambda value, to_b: value <= 1),
             "animation fps": (">= 55 fps", lambda value, to_b: value >= 55),
             "animation CPU %": ("<= 50 %", lambda value, to_b: value <= 50)}
    print()
    print(f"{args.rounds} interleaved rounds under {os.environ.get('DISPLAY')}, Mesa software rendering, "
          f"load average at the end {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores; medians")
    print(f"{'measure':20} {'client':>9} {'(a)':>9} {'(b)':>9} {'client/(a)':>11} {'client/(b)':>11}  goal")
    for measure_name in rounds[0]["client"]:
        values = {key: statistics.median(r[key][measure_name] for r in rounds) for key in ("client", "a", "b")}
        to_a = statistics.median(ratio(r["client"][measure_name], r["a"][measure_name]) for r in rounds)
        to_b = statistics.median(ratio(r["client"][measure_name], r["b"][measure_name]) for r in rounds)
        goal = ""
        if measure_name in goals:
            text, met = goals[measure_name]
            goal = f"{text}: {'met' if met(values['client'], to_b) else 'NOT MET'}"
        print(f"{measure_name:20} {values['client']:9.3f} {values['a']:9.3f} {values['b']:9.3f} "
              f"{to_a:10.2f}x {to_b:10.2f}x  {goal}")


def run_connects(args):
    """Memory over repeated connects: totals after each disconnect, and the mappings that grew."""
    session = Session(args, ["--connect-delay", "200", "--status-delay", "100", "--disconnect-delay", "100"])
    process = probe = None
    try:
        process, probe, _, _ = session.start(args.client)
        wait_client_idle(probe)
        time.sleep(2.0)
        samples = [memory_kib(process.pid)]
        heaps = [probe.ask(op="heap")]
        first_maps = mappings_kib(process.pid)
        for n in range(args.connects):
            for target in (2, 0):       # connected, then disconnected
                probe.ask(op="click", name="ConnectButton")
                wait_until(lambda: probe.prop("ConnectionMenu", "connectionState") == target, 20,
                           f"state {target} in connect {n + 1}")
                time.sleep(0.8)         # the transition and the panel
            samples.append(memory_kib(process.pid))
            heaps.append(probe.ask(op="heap"))
        last_maps = mappings_kib(process.pid)
        trimmed = probe.ask(op="heap", trim=True)
        after_trim = memory_kib(process.pid)
        print(f"memory after n connect/disconnect cycles (MiB):")
        print(f"{'n':>4} {'RSS':>8} {'PSS':>8} {'anonymous':>10} {'heap in use':>12} {'heap free, kept':>16}")
        mib = 1024 * 1024
        for n, (sample, heap) in enumerate(zip(samples, heaps)):
            if n in (0, 1, 2, 5, 10, 20, 30, 40) or n == len(samples) - 1:
                print(f"{n:4} {sample['rss'] / 1024:8.1f} {sample['pss'] / 1024:8.1f} {sample['anonymous'] / 1024:10.1f} "
                      f"{heap['inUse'] / mib:12.1f} {heap['freeKept'] / mib:16.1f}")
        print(f"after malloc_trim: RSS {after_trim['rss'] / 1024:.1f}, anonymous {after_trim['anonymous'] / 1024:.1f}, "
              f"heap in use {trimmed['inUse'] / mib:.1f}, free kept {trimmed['freeKept'] / mib:.1f}")
        growth = sorted(((last_maps.get(k, 0) - first_maps.get(k, 0), k) for k in set(first_maps) | set(last_maps)),
                        reverse=True)
        print("RSS growth by mapping over the cycles (MiB):")
        for kib, name in growth[:8]:
            print(f"  {kib / 1024:8.1f}  {name}")
    finally:
        if process:
            Session.stop(process, probe)
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("client", "service", "probe", "bare", "full"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--settle-seconds", type=float, default=80.0,
                        help="seconds after the client's first frame before its idle wake-ups are counted")
    parser.add_argument("--connect-delay", type=int, default=3000, help="ms the service spends connecting")
    parser.add_argument("--connects", type=int, default=0, help="measure memory over this many connects instead")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no display and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    with open(PORT_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with socket.socket() as s:
            # Only a listener counts as in use, not connections of an earlier run still in TIME_WAIT.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("127.0.0.1", PORT))
            except OSError:
                sys.exit(f"port {PORT} on 127.0.0.1 is in use (another service or client run?); stop it and run again")
        if args.connects:
            run_connects(args)
        else:
            run_comparison(args)


if __name__ == "__main__":
    main()
