#!/usr/bin/env python3
"""One client, the development service stopped and started 50 times under it.

Each cycle ends the service (SIGTERM, and SIGKILL on cycles drawn from the printed seed), waits for the
client's loading screen, starts the service again and waits for the locations on the main screen; on a few
cycles the client also connects and disconnects. The client's memory after cycle 10 and after the last
cycle must stay within a generous bound (a leak per reconnect shows as tens of MiB over 40 cycles); the
series is printed.
"""
import random
import signal

import faultlib
from faultlib import check

CYCLES = 50
KILLED_CYCLES = 6
CONNECT_CYCLES = {5, 25, 50}
BASELINE_CYCLE = 10
GROWTH_BOUND_MIB = 30
SAMPLE_CYCLES = {1, 5, 10, 20, 30, 40, 50}
SERVICE_ARGS = ["--init-delay", "50", "--connect-delay", "300", "--status-delay", "100",
                "--disconnect-delay", "100"]


def main():
    args = faultlib.parse_args(__doc__)
    faultlib.ensure_display()
    faultlib.ensure_port_free()
    rng = random.Random(args.seed)
    killed = set(rng.sample(range(1, CYCLES + 1), KILLED_CYCLES))
    rows = [(cycle, "SIGKILL" if cycle in killed else "SIGTERM") for cycle in range(1, CYCLES + 1)]

    folders = faultlib.Folders(args, separate_service_root=True)
    service = faultlib.Service(folders, SERVICE_ARGS)
    client = faultlib.Client(folders)
    samples = {}

    def run_cycle(row):
        cycle, how = row
        service.stop(signal.SIGKILL if how == "SIGKILL" else signal.SIGTERM)
        client.wait_loading_screen()
        service.start()
        client.wait_main_screen(faultlib.STEP_TIMEOUT)
        if cycle in CONNECT_CYCLES:
            client.connect_and_disconnect()
        if cycle in SAMPLE_CYCLES:
            samples[cycle] = client.memory()
            return f"; RSS {samples[cycle]['rss'] / faultlib.MIB:.1f} MiB"
        return ""

    try:
        service.start()
        client.start()
        client.wait_main_screen()
        samples[0] = client.memory()
        passed = faultlib.run_rows("service restart runner", args.seed, rows, run_cycle)
    finally:
        client.quit()
        service.stop()
        folders.remove()

    print("client memory after n service restarts (MiB):")
    print(f"{'n':>4} {'RSS':>8} {'anonymous':>10}")
    for cycle in sorted(samples):
        print(f"{cycle:4} {samples[cycle]['rss'] / faultlib.MIB:8.1f} {samples[cycle]['anonymous'] / faultlib.MIB:10.1f}")
    if not passed:
        raise SystemExit(1)
    growth = {key: (samples[CYCLES][key] - samples[BASELINE_CYCLE][key]) / faultlib.MIB for key in ("rss", "anonymous")}
    print(f"growth from cycle {BASELINE_CYCLE} to {CYCLES}: RSS {growth['rss']:+.1f} MiB, "
          f"anonymous {growth['anonymous']:+.1f} MiB (bound +{GROWTH_BOUND_MIB} MiB)")
    try:
        for key, value in growth.items():
            check(value <= GROWTH_BOUND_MIB, f"{key} grew by {value:.1f} MiB over the restarts")
    except faultlib.Failure as failure:
        print(f"FAILED: {failure}")
        raise SystemExit(1)


if __name__ == "__main__":
    main()
