#!/usr/bin/env python3
"""Peak memory and wall time of searching and reading one very large scene, as whole `pagora call` processes.

usage: bench/scene_memory_bench.py [path/to/pagora] [--runs N]
Writes one scene of about 64 MB of prose into a scratch project, then runs search_manuscripts (a word
found only at the end) and read_manuscript N times each, printing the median time and the largest
peak resident size of a run beside the scene's size.
"""
import json, os, statistics, subprocess, sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, measured_run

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

    def measured(command, arguments):
        done, elapsed, _, peak = measured_run([bench.binary, "call", command, json.dumps(arguments)], env=bench.env,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"{command} failed")
        return elapsed, peak * 1024 * 1024

    print(f"one scene of {size / 1e6:.1f} MB, {bench.runs} runs each")
    for command, arguments in [("search_manuscripts", {"projectId": project_id, "query": "ZANZIBAR"}),
                               ("read_manuscript", {"projectId": project_id, "manuscriptPath": scene})]:
        runs = [measured(command, arguments) for _ in range(bench.runs)]
        seconds = statistics.median(r[0] for r in runs)
        peak = max(r[1] for r in runs)
        print(f"  {command:<20} median {seconds:7.3f} s   peak {peak / 1e6:7.1f} MB ({peak / size:.1f} x the scene)")
finally:
    bench.close()
