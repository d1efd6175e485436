#!/usr/bin/env python3
"""What a build cost, from ninja's log: seconds of compiling and linking, the most expensive
translation units, and seconds per thousand lines of C++.

    bench/build_cost.py [BUILD_DIR] [--log FILE] [--cpu FILE] [--top N] [--limit SECONDS]
    bench/build_cost.py --record FILE COMMAND...   (as the compiler launcher)

Ninja records each edge's start and end; on a build run with one job per core those durations are
the compiler's CPU time. The log keeps the latest build of each output, so clean the build
directory (or use a new one), build once, then run this.

On a machine that other work shares, wall time overstates CPU time. Configure the build with
-DCMAKE_CXX_COMPILER_LAUNCHER="python3;bench/build_cost.py;--record;FILE" and pass --cpu FILE:
each unit's time is then the compiler's own user and system CPU seconds, as the kernel counted
them. Lines are counted in the source tree's src/, tests/ and embed/ (.h and .cpp).
"""
import argparse
import pathlib
import re
import resource
import subprocess
import sys

SOURCE_DIRS = ("src", "tests", "embed")


def log_entries(log_text):
    """output -> (start ms, end ms); a later entry of an output replaces an earlier one, as in ninja."""
    entries = {}
    for line in log_text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        start, end, _mtime, output, _hash = line.split("\t")
        entries[output] = (int(start), int(end))
    return entries


def record(log, command):
    """Runs one compiler command and appends its CPU seconds and output file to `log`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    status = subprocess.call(command)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    output = command[command.index("-o") + 1] if "-o" in command else command[-1]
    with open(log, "a") as out:
        out.write(f"{cpu:.3f}\t{output}\n")
    return status


def cpu_entries(text):
    """output -> CPU seconds, the last record of an output winning."""
    entries = {}
    for line in text.splitlines():
        if line.strip():
            cpu, output = line.split("\t", 1)
            entries[output] = float(cpu)
    return entries


def source_dir(build_dir):
    cache = build_dir / "CMakeCache.txt"
    if cache.exists():
        found = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.M)
        if found:
            return pathlib.Path(found.group(1))
    return pathlib.Path(__file__).resolve().parent.parent


def count_lines(root):
    total = 0
    for name in SOURCE_DIRS:
        for path in (root / name).rglob("*"):
            if path.suffix in (".h", ".cpp") and path.is_file():
                total += path.read_bytes().count(b"\n")
    return total


def unit_name(output):
    """CMakeFiles/pagora_core.dir/src/base/logging.cpp.o -> src/base/logging.cpp"""
    name = re.sub(r"^CMakeFiles/[^/]+\.dir/", "", output)
    return re.sub(r"\.o$", "", name)


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--record":
        return record(sys.argv[2], sys.argv[3:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=pathlib.Path, nargs="?",
                        default=pathlib.Path(__file__).resolve().parent.parent / "build", help="build/ by default")
    parser.add_argument("--log", type=pathlib.Path, help="a copy of .ninja_log to read instead")
    parser.add_argument("--cpu", type=pathlib.Path, help="CPU seconds recorded by --record, per unit")
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("--limit", type=float, default=6.0, help="report units that took longer")
    args = parser.parse_args()

    log = args.log or args.build_dir / ".ninja_log"
    entries = log_entries(log.read_text())
    seconds = {output: (end - start) / 1000 for output, (start, end) in entries.items()}
    if args.cpu:
        measured = cpu_entries(args.cpu.read_text())
        seconds.update({output: cpu for output, cpu in measured.items() if output in seconds})
    compiled = {output: s for output, s in seconds.items() if output.endswith((".o", ".gch"))}
    # Archives and executables; generated sources and cmake's own steps are left out.
    linked = {output: s for output, s in seconds.items()
              if output.endswith(".a") or "." not in pathlib.Path(output).name}
    cpu = sum(compiled.values()) + sum(linked.values())
    lines = count_lines(source_dir(args.build_dir))

    print(f"log: {log}" + (f", CPU seconds per unit from {args.cpu}" if args.cpu else ", wall seconds per edge"))
    print(f"translation units: {len(compiled)}, compiling {sum(compiled.values()):.1f} s, "
          f"linking and archiving {sum(linked.values()):.1f} s")
    print(f"CPU seconds: {cpu:.1f}")
    print(f"lines of C++: {lines}")
    print(f"CPU seconds per thousand lines: {cpu / (lines / 1000):.1f}" if lines else "no lines counted")
    print(f"the {args.top} most expensive translation units:")
    ranked = sorted(compiled.items(), key=lambda item: item[1], reverse=True)
    for output, s in ranked[:args.top]:
        print(f"  {s:7.1f} s  {unit_name(output)}")
    over = [(output, s) for output, s in ranked if s > args.limit]
    print(f"units over {args.limit:g} s: {len(over)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
