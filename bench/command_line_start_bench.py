#!/usr/bin/env python3
"""Times the start of `pagora call get_app_version` against a bare C++ program's start (built here with
the system's compiler: it prints a line through the standard library), run in turn, and prints the CPU
and wall time (median, min, max), peak memory and the medians of the pairwise ratios; the goal is
within 5 times the bare program in CPU time. Each program is started by the benchmarks' small launcher,
so the peak measured is the program's own, not this Python process's.

usage: bench/command_line_start_bench.py [path/to/build | path/to/pagora] [--runs N]
"""
import os, shutil, statistics, subprocess, sys, tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import measured_run

args = sys.argv[1:]
runs = 15
if "--runs" in args:
    i = args.index("--runs"); runs = int(args[i + 1]); del args[i:i + 2]
if len(args) > 1 or any(arg.startswith("--") for arg in args):
    sys.exit(f"unexpected arguments: {' '.join(args)}")
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
target = args[0] if args else os.path.join(root, "build")
program = target if os.path.isfile(target) else os.path.join(target, "pagora")
home = tempfile.mkdtemp(prefix="pagora-bench-")
env = dict(os.environ, PAGORA_DATA_DIR=home)
bare = os.path.join(home, "bare")
source = os.path.join(home, "bare.cpp")
with open(source, "w") as out:
    out.write('#include <iostream>\n#include <string>\n'
              'int main(int argc, char** argv) { std::string name(argv[0]); std::cout << name.size() << "\\n"; }\n')
subprocess.run([os.environ.get("CXX", "c++"), "-O2", "-o", bare, source], check=True)
commands = {
    "pagora call": [program, "call", "get_app_version"],
    "bare C++": [bare],
}


def measure(argv):
    """One whole run: (wall seconds, peak resident MiB, CPU seconds), the peak and CPU of the program alone."""
    done, elapsed, cpu, peak = measured_run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {done.returncode}")
    return elapsed, peak, cpu


try:
    for argv in commands.values():
        measure(argv)  # warm-up: the files in the page cache
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            samples[name].append(measure(argv))
    def span(values, scale=1000):
        return (f"median {statistics.median(values) * scale:6.1f} (min {min(values) * scale:.1f}, "
                f"max {max(values) * scale:.1f})")

    for name, values in samples.items():
        print(f"{name:12} cpu ms {span([c for _, _, c in values])}   wall ms {span([w for w, _, _ in values])}   "
              f"peak MiB {span([p for _, p, _ in values], 1)}")
    call, reference = samples["pagora call"], samples["bare C++"]
    def ratio(index):
        pairs = [a[index] / b[index] for a, b in zip(call, reference) if b[index] > 0]
        return f"median {statistics.median(pairs):.2f} (min {min(pairs):.2f}, max {max(pairs):.2f})" if pairs else "n/a"
    print(f"ratio        cpu {ratio(2)}   wall {ratio(0)}   peak {ratio(1)}   (goal: cpu within 5)")
finally:
    shutil.rmtree(home, ignore_errors=True)
