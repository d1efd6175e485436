#!/usr/bin/env python3
"""Times snapshots of a project of 5,000 scenes (about 500 words each) around a save, close and reopen, as
whole `pagora call` processes.

usage: bench/snapshot_reopen_bench.py [path/to/pagora] [--runs N] [--scenes N]   (5 runs, 5,000 scenes by default)
Each run saves the project to its file, closes it and opens it again (which unpacks the file afresh), then
edits 10 scenes and snapshots (the first snapshot after the opening), edits 10 more and snapshots again.
Beside them, in the same runs and in turn: `git add -A && git commit` of the same 10 edits in a
repository of their own (the reference), as a whole shell process. Medians (min, max).
"""
import os, shutil, statistics, subprocess, sys, time, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, report

bench = Bench(options=("scenes",))
if "runs" not in bench.options:
    bench.runs = 5
scene_count = int(bench.options.get("scenes", "5000"))
call = bench.call

try:
    info, _ = call("create_project", {"name": "Reopened Novel"})
    project_id, wd = info["project_id"], info["working_directory"]
    paths = [f"manuscripts/{uuid.uuid4()}.md" for _ in range(scene_count)]
    archive = os.path.join(bench.home, "reopened.pagora")
    reference = os.path.join(bench.home, "reference")
    os.makedirs(os.path.join(reference, "manuscripts"))
    git_env = dict(os.environ, GIT_AUTHOR_NAME="Bench", GIT_AUTHOR_EMAIL="bench@localhost",
                   GIT_COMMITTER_NAME="Bench", GIT_COMMITTER_EMAIL="bench@localhost")
    subprocess.run(["git", "init", "-q", reference], check=True)

    def edit(chosen):
        for path in chosen:
            text = bench.scene_html(10, 50)
            for folder in (wd, reference):
                with open(os.path.join(folder, path), "w") as out:
                    out.write(text)

    def git_commit():
        started = time.perf_counter()
        subprocess.run(["sh", "-c", "git add -A && git commit -q -m edit"], cwd=reference, env=git_env, check=True)
        return time.perf_counter() - started

    edit(paths)
    timings = {"first snapshot": [], "git, all scenes": [], "after reopen": [], "git, 10 edited": [],
               "second after reopen": [], "open_project": []}
    timings["first snapshot"].append(call("commit_all_changes", {"projectId": project_id, "message": "all"})[1])
    timings["git, all scenes"].append(git_commit())
    for _ in range(bench.runs):
        call("save_project_as", {"projectId": project_id, "filePath": archive})
        call("close_project", {"projectId": project_id})
        answer, opened = call("open_project", {"filePath": archive})
        project_id = answer.get("project_id", project_id)
        wd = answer.get("working_directory", wd)
        timings["open_project"].append(opened)
        edit(bench.rng.sample(paths, 10))
        timings["after reopen"].append(call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
        timings["git, 10 edited"].append(git_commit())
        edit(bench.rng.sample(paths, 10))
        timings["second after reopen"].append(call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
    report(f"project: {scene_count:,} scene files of about 500 words, {bench.runs} runs each (whole processes; "
           "the first snapshot once)", timings, 20)
    ratios = [a / b for a, b in zip(timings["after reopen"], timings["git, 10 edited"])]
    print(f"10 edited after reopen: snapshot / git add -A && git commit: median {statistics.median(ratios):.2f} "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
finally:
    bench.close()
