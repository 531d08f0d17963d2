#!/usr/bin/env python3
"""Wall time of one event action of setuphook under wine against a bare WinHTTP POST of the same body
to the same local server, measured in the same wine process. Prints both means and their ratio."""

import argparse
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from recording_server import EVENT_PORT, Recorder, Servers  # noqa: E402
from wineprefix import WinePrefix  # noqa: E402

TARGET = 1.2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--win32-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--rounds", type=int, default=200)
    args = parser.parse_args()

    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    timer = os.path.join(args.win32_dir, "tools", "action-timer.exe")
    dll = WinePrefix.windows_path(os.path.join(args.win32_dir, "test", "setuphook.dll"))

    prefix = WinePrefix(os.path.join(work, "prefix"))
    try:
        started = time.time()
        prefix.create()
        print(f"prefix ready after {time.time() - started:.1f} s")
        recorder = Recorder()
        with Servers(recorder):
            # The body of one real event ticket, so both sides send the same bytes.
            prefix.run([timer, "once", dll])
            bodies = [r.body for r in recorder.take() if r.port == EVENT_PORT]
            if not bodies:
                print("the event action sent nothing; is the server reachable from wine?")
                return 1
            body_file = os.path.join(work, "body.bin")
            with open(body_file, "wb") as f:
                f.write(bodies[0])

            url = f"http://127.0.0.1:{EVENT_PORT}/tickets"
            result = prefix.run([timer, "compare", dll, WinePrefix.windows_path(body_file), url, str(args.rounds)],
                                timeout=600)
    finally:
        prefix.close()

    output = result.stdout.decode(errors="replace")
    values = dict(re.findall(r"^(\w+) ([0-9.]+)\s*$", output, re.M))
    if result.returncode != 0 or not {"action_ms", "post_ms", "ratio"} <= values.keys():
        print("timing run failed:", output, result.stderr.decode(errors="replace"))
        return 1
    action_ms, post_ms, ratio = float(values["action_ms"]), float(values["post_ms"]), float(values["ratio"])
    print(f"body {len(bodies[0])} bytes, {args.rounds} interleaved rounds, medians")
    print(f"event action (SendInstallationStarted): {action_ms:.3f} ms")
    print(f"bare WinHTTP POST of the same body:      {post_ms:.3f} ms")
    print(f"difference:                              {action_ms - post_ms:.3f} ms")
    print(f"ratio action / bare POST (median of per-round ratios): {ratio:.3f} (target < {TARGET})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
