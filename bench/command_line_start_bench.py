#!/usr/bin/env python3
"""Times the start of `pagora call get_app_version` against the core's own start (the test binary
listing its tests), run in turn, and prints the median wall time, peak memory and ratios; the goal is
within 1.5 times the core's start on both.

usage: bench/command_line_start_bench.py [path/to/build] [--runs N]
"""
import os, resource, shutil, statistics, subprocess, sys, tempfile, time

args = sys.argv[1:]
runs = 15
if "--runs" in args:
    i = args.index("--runs"); runs = int(args[i + 1]); del args[i:i + 2]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = args[0] if args else os.path.join(root, "build")
home = tempfile.mkdtemp(prefix="pagora-bench-")
env = dict(os.environ, PAGORA_DATA_DIR=home)
commands = {
    "pagora call": [os.path.join(build, "pagora"), "call", "get_app_version"],
    "core start": [os.path.join(build, "pagora_tests"), "--gtest_list_tests"],
}


def measure(argv):
    """One whole run: (wall seconds, peak resident MiB)."""
    started = time.perf_counter()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, usage.ru_maxrss / 1024


try:
    for argv in commands.values():
        measure(argv)  # warm-up: the files in the page cache
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            samples[name].append(measure(argv))
    for name, values in samples.items():
        wall = [w for w, _ in values]
        peak = [p for _, p in values]
        print(f"{name:12} wall median {statistics.median(wall) * 1000:6.1f} ms (min {min(wall) * 1000:.1f}, "
              f"max {max(wall) * 1000:.1f})   peak median {statistics.median(peak):5.1f} MiB")
    call, core = samples["pagora call"], samples["core start"]
    wall_ratio = statistics.median(a[0] / b[0] for a, b in zip(call, core))
    peak_ratio = statistics.median(a[1] / b[1] for a, b in zip(call, core))
    print(f"ratio        wall {wall_ratio:.2f}   peak {peak_ratio:.2f}   (goal: both within 1.5)")
finally:
    shutil.rmtree(home, ignore_errors=True)
