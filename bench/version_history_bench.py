#!/usr/bin/env python3
"""Times snapshots of a large project as whole `pagora call` processes.

usage: bench/version_history_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scene files holding 200,000 words in a scratch data folder, then times the first
snapshot of them all, snapshots after editing 10 scenes, snapshots without an edit, and the history of one
scene over the commits made.
"""
import os, uuid

from bench_support import Bench, report

bench = Bench()
call = bench.call

try:
    info, _ = call("create_project", {"name": "Benchmark Novel"})
    project_id, wd = info["project_id"], info["working_directory"]
    paths = [f"manuscripts/{uuid.uuid4()}.md" for _ in range(300)]

    def write_scene(path):
        with open(os.path.join(wd, path), "w") as out:
            out.write(bench.scene_html(12))

    for path in paths:
        write_scene(path)
    timings = {"first snapshot": [], "10 scenes edited": [], "no edit": [], "scene history": []}
    _, first = call("commit_all_changes", {"projectId": project_id, "message": "all scenes"})
    timings["first snapshot"].append(first)
    for _ in range(bench.runs):
        for path in bench.rng.sample(paths, 10):
            write_scene(path)
        timings["10 scenes edited"].append(call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
        answer, elapsed = call("commit_all_changes", {"projectId": project_id, "message": "none"})
        assert answer == "no-changes", answer
        timings["no edit"].append(elapsed)
        timings["scene history"].append(call("get_scene_history", {"projectId": project_id, "scenePath": paths[0]})[1])
    report(f"project: 300 scene files, ~200,000 words, {bench.runs} runs each (whole processes)", timings, 18)
finally:
    bench.close()
