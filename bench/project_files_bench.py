#!/usr/bin/env python3
"""Times saving, closing and opening a large project as whole `pagora call` processes.

usage: bench/project_files_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scenes holding 200,000 words in a scratch data folder, then runs
save_project_as, close_project and open_project N times each and prints the median wall time.
"""
import json, os, random, shutil, sqlite3, statistics, subprocess, sys, tempfile, time, uuid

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
    db = sqlite3.connect(os.path.join(wd, "database.sqlite"))
    book = db.execute("SELECT id FROM books").fetchone()[0]
    per_scene = 200_000 // 300
    for chapter_index in range(30):
        chapter = str(uuid.uuid4())
        db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
                   (chapter, book, f"Chapter {chapter_index + 2}", chapter_index + 2))
        for scene_index in range(10):
            scene = str(uuid.uuid4())
            path = f"manuscripts/{scene}.md"
            db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?, ?, ?, ?)",
                       (scene, chapter, scene_index, path))
            paragraphs = []
            for _ in range(per_scene // 60 + 1):
                paragraphs.append("<p>" + " ".join(rng.choice(words) for _ in range(60)) + "</p>")
            with open(os.path.join(wd, path), "w") as out:
                out.write("".join(paragraphs))
    db.commit()
    db.close()

    file_path = os.path.join(home, "benchmark.pagora")
    timings = {"save_project_as": [], "close_project": [], "open_project": []}
    for _ in range(runs):
        timings["save_project_as"].append(call("save_project_as", {"projectId": project_id, "filePath": file_path})[1])
        timings["close_project"].append(call("close_project", {"projectId": project_id})[1])
        timings["open_project"].append(call("open_project", {"filePath": file_path})[1])
    size = os.path.getsize(file_path)
    print(f"project: 300 scenes, ~200,000 words, archive {size / 1e6:.1f} MB, {runs} runs each")
    for name, values in timings.items():
        print(f"{name:16} median {statistics.median(values) * 1000:7.1f} ms   (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")
finally:
    shutil.rmtree(home, ignore_errors=True)
