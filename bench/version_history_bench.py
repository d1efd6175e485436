#!/usr/bin/env python3
"""Times snapshots of a large project as whole `pagora call` processes.

usage: bench/version_history_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scene files holding 200,000 words in a scratch data folder, then times the first
snapshot of them all, snapshots after editing 10 scenes and after editing all 300, snapshots without an
edit, and the history of one scene over the commits made. Beside the snapshots of 300 edited scenes, in
the same runs and in turn: `git add -A && git commit` of the same files in a repository of their own
(the reference), as a whole shell process. Medians (min, max).
"""
import os, shutil, statistics, subprocess, sys, time, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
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
    timings = {"first snapshot": [], "10 scenes edited": [], "300 scenes edited": [], "git, 300 edited": [],
               "no edit": [], "scene history": []}
    _, first = call("commit_all_changes", {"projectId": project_id, "message": "all scenes"})
    timings["first snapshot"].append(first)
    reference = os.path.join(bench.home, "reference")
    os.makedirs(os.path.join(reference, "manuscripts"))
    git_env = dict(os.environ, GIT_AUTHOR_NAME="Bench", GIT_AUTHOR_EMAIL="bench@localhost",
                   GIT_COMMITTER_NAME="Bench", GIT_COMMITTER_EMAIL="bench@localhost")
    subprocess.run(["git", "init", "-q", reference], check=True)

    def copy_to_reference():
        for path in paths:
            shutil.copyfile(os.path.join(wd, path), os.path.join(reference, path))

    copy_to_reference()
    subprocess.run(["sh", "-c", "git add -A && git commit -q -m all"], cwd=reference, env=git_env, check=True)
    for _ in range(bench.runs):
        for path in paths:
            write_scene(path)
        copy_to_reference()
        timings["300 scenes edited"].append(call("commit_all_changes", {"projectId": project_id, "message": "all"})[1])
        started = time.perf_counter()
        subprocess.run(["sh", "-c", "git add -A && git commit -q -m all"], cwd=reference, env=git_env, check=True)
        timings["git, 300 edited"].append(time.perf_counter() - started)
        for path in bench.rng.sample(paths, 10):
            write_scene(path)
        timings["10 scenes edited"].append(call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
        answer, elapsed = call("commit_all_changes", {"projectId": project_id, "message": "none"})
        assert answer == "no-changes", answer
        timings["no edit"].append(elapsed)
        timings["scene history"].append(call("get_scene_history", {"projectId": project_id, "scenePath": paths[0]})[1])
    report(f"project: 300 scene files, ~200,000 words, {bench.runs} runs each (whole processes)", timings, 18)
    ratios = [a / b for a, b in zip(timings["300 scenes edited"], timings["git, 300 edited"])]
    print(f"300 edited: snapshot / git add -A && git commit: median {statistics.median(ratios):.2f} "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
finally:
    bench.close()
