#!/usr/bin/env python3
"""Peak memory and wall time of searching and reading one very large scene, as whole `pagora call` processes.

usage: bench/scene_memory_bench.py [path/to/pagora] [--runs N]
Writes one scene of about 64 MB of prose into a scratch project, then runs search_manuscripts (a word
found only at the end) and read_manuscript N times each, in turn with a reference for each as a whole
process: `grep -rliF` of the word over the scene files, and Python printing the scene file as one JSON
string. Prints the median time (min, max) and the largest peak resident size of a run, each program's own,
beside the scene's size.
"""
import json, os, statistics, subprocess, sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, measured_run

# The reference reader: the scene file printed as one JSON string, as `read_manuscript` answers it.
READ = "import json, sys; sys.stdout.write(json.dumps(open(sys.argv[1], encoding='utf-8').read()))"

bench = Bench()
try:
    info, _ = bench.call("create_project", {"name": "Memory"})
    project_id, wd = info["project_id"], info["working_directory"]
    data, _ = bench.call("get_workspace_data", {"projectId": project_id})
    scene = next(s for s in data["scenes"] if s["manuscript_path"])["manuscript_path"]
    paragraph = bench.scene_html(1)
    with open(os.path.join(wd, scene), "w") as out:
        for _ in range((64 << 20) // len(paragraph)):
            out.write(paragraph)
        out.write("<p>Zanzibar at last.</p>")
    size = os.path.getsize(os.path.join(wd, scene))

    def measured(argv):
        done, elapsed, _, peak = measured_run(argv, env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"{argv[0]} {argv[1]} failed")
        return elapsed, peak * 1024 * 1024

    def call(command, arguments):
        return [bench.binary, "call", command, json.dumps(arguments)]

    pairs = [("search_manuscripts", call("search_manuscripts", {"projectId": project_id, "query": "ZANZIBAR"}),
              "grep -rliF", ["grep", "-rliF", "ZANZIBAR", os.path.join(wd, "manuscripts")]),
             ("read_manuscript", call("read_manuscript", {"projectId": project_id, "manuscriptPath": scene}),
              "python3 json.dumps", [sys.executable, "-c", READ, os.path.join(wd, scene)])]
    runs = {name: [] for pair in pairs for name in (pair[0], pair[2])}
    for _ in range(bench.runs):
        for command, argv, reference, reference_argv in pairs:
            runs[command].append(measured(argv))
            runs[reference].append(measured(reference_argv))
    print(f"one scene of {size / 1e6:.1f} MB, {bench.runs} runs each, in turn with the references")
    for name, values in runs.items():
        seconds = [value[0] for value in values]
        peak = max(value[1] for value in values)
        print(f"  {name:<20} median {statistics.median(seconds):7.3f} s (min {min(seconds):.3f}, max {max(seconds):.3f})"
              f"   peak {peak / 1e6:7.1f} MB ({peak / size:.1f} x the scene)")
    for command, _, reference, _ in pairs:
        ratios = [a[0] / b[0] for a, b in zip(runs[command], runs[reference])]
        print(f"  {command} / {reference}: time, median of the pairs {statistics.median(ratios):.2f} "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
finally:
    bench.close()
