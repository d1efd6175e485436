#!/usr/bin/env python3
"""Times saving, closing and opening a large project as whole `pagora call` processes.

usage: bench/project_files_bench.py [path/to/pagora] [--runs N]
Builds a project of 300 scenes holding 200,000 words in a scratch data folder, then runs
save_project_as, close_project and open_project N times each and prints the median wall time.
"""
import os, sqlite3, uuid

from bench_support import Bench, report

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
    timings = {"save_project_as": [], "close_project": [], "open_project": []}
    for _ in range(bench.runs):
        timings["save_project_as"].append(call("save_project_as", {"projectId": project_id, "filePath": file_path})[1])
        timings["close_project"].append(call("close_project", {"projectId": project_id})[1])
        timings["open_project"].append(call("open_project", {"filePath": file_path})[1])
    size = os.path.getsize(file_path)
    report(f"project: 300 scenes, ~200,000 words, archive {size / 1e6:.1f} MB, {bench.runs} runs each", timings)
finally:
    bench.close()
