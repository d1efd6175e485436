#!/usr/bin/env python3
"""Writing an export file: `pagora call write_export_file` of a 20 MB byte array as a whole (seconds, peak
memory), beside Python's json module reading the same argument text, in one run.

usage: bench/export_file_bench.py [path/to/pagora] [--runs N]
"""
import os, random, shutil, statistics, subprocess, sys, tempfile, time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Bench  # noqa: E402

SIZE = 20 * 1024 * 1024


def timed(argv, stdin_path, env=None):
    """Runs a process with a file on stdin; answers (seconds, its peak resident MiB).

    The peak comes from /usr/bin/time, since this process's own size would count in a forked child's."""
    with open(stdin_path, "rb") as stdin:
        started = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "peak %M"] + argv, stdin=stdin, capture_output=True, env=env)
        elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed: {done.stdout[:300]!r} {done.stderr[-500:]!r}")
    peak_kib = int(done.stderr.decode().strip().splitlines()[-1].split()[-1])
    return elapsed, peak_kib / 1024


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
        python = [sys.executable, "-c", "import json, sys; json.load(sys.stdin.buffer)"]
        ours, theirs, peaks, their_peaks = [], [], [], []
        for _ in range(bench.runs):
            seconds, peak = timed([bench.binary, "call", "write_export_file", "-"], args_path, env=bench.env)
            ours.append(seconds)
            peaks.append(peak)
        with open(target, "rb") as written:
            if written.read() != data:
                sys.exit("the written file differs from the bytes sent")
        for _ in range(bench.runs):
            seconds, peak = timed(python, args_path)
            theirs.append(seconds)
            their_peaks.append(peak)
        ours_median, theirs_median = statistics.median(ours), statistics.median(theirs)
        print(f"write_export_file of {SIZE / 1e6:.1f} MB as a {text_mb:.1f} MB JSON argument, median of {bench.runs}:")
        print(f"  pagora call write_export_file   {ours_median:7.3f} s   peak memory {max(peaks):7.1f} MiB")
        print(f"  python3 json.load, same text    {theirs_median:7.3f} s   peak memory {max(their_peaks):7.1f} MiB")
        print(f"  ratio                           {ours_median / theirs_median:7.2f}  (aim: at most 1)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        bench.close()


if __name__ == "__main__":
    main()
