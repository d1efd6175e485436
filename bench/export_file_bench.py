#!/usr/bin/env python3
"""Writing an export file: `pagora call write_export_file` of a 20 MB byte array as a whole (seconds, peak
memory), beside a Python process doing the same work with its json module (C underneath): it reads the same
argument text, turns the numbers into bytes and writes them to a temporary file renamed into place. The two
run in turn; medians (min, max).

usage: bench/export_file_bench.py [path/to/pagora] [--runs N]
"""
import os, random, shutil, statistics, subprocess, sys, tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Bench, measured_run  # noqa: E402

SIZE = 20 * 1024 * 1024
REFERENCE = """
import json, os, sys
arguments = json.load(sys.stdin.buffer)
path = arguments["path"]
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path + ".part", "wb") as out:
    out.write(bytes(arguments["contents"]))
os.replace(path + ".part", path)
print("true")
"""


def timed(argv, stdin_path, env=None):
    """Runs a process with a file on stdin; answers (seconds, its own peak resident MiB)."""
    with open(stdin_path, "rb") as stdin:
        done, elapsed, _, peak = measured_run(argv, env=env, stdin=stdin)
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed: {done.stdout[:300]!r} {done.stderr[-500:]!r}")
    return elapsed, peak


def span(values, unit, scale=1.0, digits=3):
    return (f"{statistics.median(values) * scale:8.{digits}f} {unit} (min {min(values) * scale:.{digits}f}, "
            f"max {max(values) * scale:.{digits}f})")


def main():
    bench = Bench()
    work = tempfile.mkdtemp(prefix="pagora-export-file-bench-")
    try:
        data = random.Random(7).randbytes(SIZE)
        target = os.path.join(work, "out", "book.pdf")
        args_path = os.path.join(work, "args.json")
        # The text the interface sends: JSON.stringify of {path, contents} (no spaces).
        with open(args_path, "w") as out:
            out.write('{"path":"%s","contents":[' % target)
            out.write(",".join(map(str, data)))
            out.write("]}")
        text_mb = os.path.getsize(args_path) / 1e6
        reference_args = os.path.join(work, "reference-args.json")
        with open(args_path) as source, open(reference_args, "w") as out:
            out.write(source.read().replace(target, target + ".reference", 1))
        python = [sys.executable, "-c", REFERENCE]
        ours, theirs, peaks, their_peaks = [], [], [], []
        for _ in range(bench.runs):
            seconds, peak = timed([bench.binary, "call", "write_export_file", "-"], args_path, env=bench.env)
            ours.append(seconds)
            peaks.append(peak)
            seconds, peak = timed(python, reference_args)
            theirs.append(seconds)
            their_peaks.append(peak)
        for path in (target, target + ".reference"):
            with open(path, "rb") as written:
                if written.read() != data:
                    sys.exit(f"{path} differs from the bytes sent")
        ratios = [a / b for a, b in zip(ours, theirs)]
        print(f"write_export_file of {SIZE / 1e6:.1f} MB as a {text_mb:.1f} MB JSON argument, {bench.runs} runs in turn, "
              "median (min, max):")
        print(f"  pagora call write_export_file   {span(ours, 's')}   peak memory {span(peaks, 'MiB', digits=1)}")
        print(f"  python3 json, same work         {span(theirs, 's')}   peak memory {span(their_peaks, 'MiB', digits=1)}")
        print(f"  ratio                           {statistics.median(ours) / statistics.median(theirs):8.2f}   "
              f"(pairwise median {statistics.median(ratios):.2f}, min {min(ratios):.2f}, max {max(ratios):.2f}; "
              "aim: at most 1)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        bench.close()


if __name__ == "__main__":
    main()
