#!/usr/bin/env python3
"""CPU time of the idle client against a bare Qt Quick window over the same seconds.

The client runs against the development VPN service, visible, disconnected and without a popup; the
bare window is an 800 x 600 Qt Quick window with one text. Both run at once and are measured over the
same interval from /proc/<pid>/stat (user + system time). Without a display the script runs itself
under xvfb-run. The client is watched through the test-only inspection probe (LD_PRELOAD).
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PORT = 19206


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])     # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


class Probe:
    def __init__(self, path, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("the client's inspection probe did not answer")
                time.sleep(0.2)
        self.reader = self.sock.makefile("r")

    def ask(self, **request):
        self.sock.sendall((json.dumps(request) + "\n").encode())
        return json.loads(self.reader.readline())

    def prop(self, name, prop):
        return self.ask(op="item", name=name, props=[prop]).get("props", {}).get(prop)


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("client", "service", "probe", "bare"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no display and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    with socket.socket() as s:
        # Only a listener counts as in use, not connections of an earlier run still in TIME_WAIT.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", PORT))
        except OSError:
            sys.exit(f"port {PORT} on 127.0.0.1 is in use (another service or client run?); stop it and run again")

    root = tempfile.mkdtemp(prefix="corvo-idle-")
    env = dict(os.environ)
    for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                             ("XDG_DATA_HOME", "home/.local/share"), ("XDG_CACHE_HOME", "home/.cache"),
                             ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp"), ("CORVO_SYSTEM_ROOT", "system-root")):
        path = os.path.join(root, folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[variable] = path
    gui_env = dict(env, QT_QPA_PLATFORM="xcb", QSG_RENDER_LOOP="basic", LIBGL_ALWAYS_SOFTWARE="1")
    client_env = dict(gui_env, LD_PRELOAD=args.probe, CORVO_E2E_PROBE=os.path.join(root, "probe.sock"))

    processes = []
    try:
        service = subprocess.Popen([args.service], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(service)
        client = subprocess.Popen([args.client], env=client_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(client)
        bare = subprocess.Popen([args.bare], env=gui_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(bare)

        probe = Probe(os.path.join(root, "probe.sock"), 30)
        wait_until(lambda: (probe.prop("CountryList", "count") or 0) > 0, 30, "the location list")
        wait_until(lambda: not probe.ask(op="item", name="LoadingScreen").get("visible"), 15, "the loading screen to hide")
        state = probe.prop("ConnectionMenu", "connectionState")
        popup = probe.prop("PopupView", "isShown")
        visible = probe.ask(op="item", name="MainScreen").get("visible")
        if state != 0 or popup or not visible:
            raise RuntimeError(f"client not idle: state={state} popup={popup} visible={visible}")
        time.sleep(2.0)     # start-up work (service checks, first polls) is not idle time

        start = {p.pid: cpu_seconds(p.pid) for p in (client, bare)}
        frames_before = probe.ask(op="frames", name="MainScreen").get("frames", 0)
        time.sleep(args.seconds)
        frames = probe.ask(op="frames", name="MainScreen").get("frames", 0) - frames_before
        used = {p.pid: cpu_seconds(p.pid) - start[p.pid] for p in (client, bare)}
        if client.poll() is not None or bare.poll() is not None:
            raise RuntimeError("a measured process ended during the measurement")

        client_cpu, bare_cpu = used[client.pid], used[bare.pid]
        tick = 1 / os.sysconf("SC_CLK_TCK")
        print(f"idle CPU over {args.seconds:.0f} s (window visible, disconnected, no popup):")
        print(f"  client                 {client_cpu:7.3f} s  ({100 * client_cpu / args.seconds:5.2f} % of one core), "
              f"{frames} frames drawn")
        print(f"  bare Qt Quick window   {bare_cpu:7.3f} s  ({100 * bare_cpu / args.seconds:5.2f} % of one core)")
        print(f"  ratio client / bare    {client_cpu / max(bare_cpu, tick):7.2f}  "
              f"(bare time floored at one clock tick, {tick:.3f} s)")
        probe.ask(op="quit")
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
        for p in processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
