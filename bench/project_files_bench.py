#!/usr/bin/env python3
"""Times saving, closing and opening a large project as whole `pagora call` processes, beside a reference
that packs and unpacks the same folder with Python's zipfile (deflate at level 6, as the project file is
written), also as whole processes, in turn with them.

usage: bench/project_files_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scenes holding 200,000 words in a scratch data folder, then runs
save_project_as, close_project and open_project N times each and prints the median wall time.
"""
import os, shutil, sqlite3, statistics, subprocess, sys, time, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, report

# The reference: the folder packed into one archive, and that archive unpacked, by whole Python processes.
ZIP = """
import os, sys, zipfile
folder, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            archive.write(path, os.path.relpath(path, folder))
"""
UNZIP = """
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    archive.extractall(sys.argv[2])
"""

bench = Bench()
call = bench.call

try:
    info, _ = call("create_project", {"name": "Benchmark Novel"})
    project_id, wd = info["project_id"], info["working_directory"]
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
            with open(os.path.join(wd, path), "w") as out:
                out.write(bench.scene_html(per_scene // 60 + 1))
    db.commit()
    db.close()

    file_path = os.path.join(bench.home, "benchmark.pagora")
    copy = os.path.join(bench.home, "reference-folder")
    shutil.copytree(wd, copy)
    reference_zip = os.path.join(bench.home, "reference.zip")
    unpacked = os.path.join(bench.home, "reference-unpacked")

    def reference(script, *args):
        started = time.perf_counter()
        subprocess.run([sys.executable, "-c", script, *args], check=True)
        return time.perf_counter() - started

    timings = {"save_project_as": [], "close_project": [], "open_project": [], "zip reference": [], "unzip reference": []}
    for _ in range(bench.runs):
        timings["save_project_as"].append(call("save_project_as", {"projectId": project_id, "filePath": file_path})[1])
        timings["close_project"].append(call("close_project", {"projectId": project_id})[1])
        timings["open_project"].append(call("open_project", {"filePath": file_path})[1])
        timings["zip reference"].append(reference(ZIP, copy, reference_zip))
        shutil.rmtree(unpacked, ignore_errors=True)
        timings["unzip reference"].append(reference(UNZIP, reference_zip, unpacked))
    size = os.path.getsize(file_path)
    report(f"project: 300 scenes, ~200,000 words, archive {size / 1e6:.1f} MB, {bench.runs} runs each", timings)
    median = lambda key: statistics.median(timings[key])
    print(f"ratios of medians: save_project_as / zip {median('save_project_as') / median('zip reference'):.2f}, "
          f"open_project / unzip {median('open_project') / median('unzip reference'):.2f}")
finally:
    bench.close()
