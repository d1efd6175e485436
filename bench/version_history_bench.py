#!/usr/bin/env python3
"""Times snapshots of a large project as whole `pagora call` processes.

usage: bench/version_history_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scene files holding 200,000 words in a scratch data folder, then times the first
snapshot of them all, snapshots after editing 10 scenes, snapshots without an edit, and the history of one
scene over the commits made.
"""
import json, os, random, shutil, statistics, subprocess, sys, tempfile, time, uuid

args = sys.argv[1:]
runs = 9
if "--runs" in args:
    i = args.index("--runs"); runs = int(args[i + 1]); del args[i:i + 2]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = args[0] if args else os.path.join(root, "build", "pagora")

home = tempfile.mkdtemp(prefix="pagora-bench-")
env = dict(os.environ, PAGORA_DATA_DIR=home)


def call(command, arguments):
    started = time.perf_counter()
    done = subprocess.run([binary, "call", command, json.dumps(arguments)], capture_output=True, text=True, env=env)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command} failed: {done.stdout} {done.stderr[-300:]}")
    return json.loads(done.stdout), elapsed


try:
    info, _ = call("create_project", {"name": "Benchmark Novel"})
    project_id, wd = info["project_id"], info["working_directory"]
    words = "the quick brown fox jumps over a lazy dog while rain falls softly on old stone".split()
    rng = random.Random(7)
    paths = [f"manuscripts/{uuid.uuid4()}.md" for _ in range(300)]

    def write_scene(path):
        text = "".join("<p>" + " ".join(rng.choice(words) for _ in range(60)) + "</p>" for _ in range(12))
        with open(os.path.join(wd, path), "w") as out:
            out.write(text)

    for path in paths:
        write_scene(path)
    timings = {"first snapshot": [], "10 scenes edited": [], "no edit": [], "scene history": []}
    _, first = call("commit_all_changes", {"projectId": project_id, "message": "all scenes"})
    timings["first snapshot"].append(first)
    for _ in range(runs):
        for path in rng.sample(paths, 10):
            write_scene(path)
        timings["10 scenes edited"].append(call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
        answer, elapsed = call("commit_all_changes", {"projectId": project_id, "message": "none"})
        assert answer == "no-changes", answer
        timings["no edit"].append(elapsed)
        timings["scene history"].append(call("get_scene_history", {"projectId": project_id, "scenePath": paths[0]})[1])
    print(f"project: 300 scene files, ~200,000 words, {runs} runs each (whole processes)")
    for name, values in timings.items():
        print(f"{name:18} median {statistics.median(values) * 1000:7.1f} ms   (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")
finally:
    shutil.rmtree(home, ignore_errors=True)
