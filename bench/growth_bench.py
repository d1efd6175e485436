#!/usr/bin/env python3
"""How the back end's commands grow with the project: projects of 100, 1,000 and 5,000 scenes (about 500
words each, ten scenes a chapter), each command as whole `pagora call` processes, beside the growth of the
scene count itself. For each command: median seconds (min, max) at each size, seconds per 1,000 scenes,
and the growth between the two largest projects against the scene count's growth (a ratio above 1 grows
faster than the number of scenes; from the smallest one, a process's fixed cost hides the growth). `get_app_version` is measured too: the process start that
every figure carries.

usage: bench/growth_bench.py [path/to/pagora] [--runs N] [--sizes 100,1000,5000]   (3 runs by default)
"""
import os, sqlite3, statistics, sys, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench

bench = Bench(options=("sizes",))
if "runs" not in bench.options:
    bench.runs = 3
sizes = [int(size) for size in bench.options.get("sizes", "100,1000,5000").split(",")]
call = bench.call
WORDS_PER_SCENE = 500


def make_project(scenes):
    """A project of `scenes` scenes written straight into its database and folder: (id, folder, book, paths)."""
    info, _ = call("create_project", {"name": f"Growth {scenes}"})
    project_id, wd = info["project_id"], info["working_directory"]
    db = sqlite3.connect(os.path.join(wd, "database.sqlite"))
    book = db.execute("SELECT id FROM books").fetchone()[0]
    paths = []
    for chapter_index in range(scenes // 10):
        chapter = str(uuid.uuid4())
        db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
                   (chapter, book, f"Chapter {chapter_index + 2}", chapter_index + 2))
        for scene_index in range(10):
            scene = str(uuid.uuid4())
            path = f"manuscripts/{scene}.md"
            db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?, ?, ?, ?)",
                       (scene, chapter, scene_index, path))
            with open(os.path.join(wd, path), "w") as out:
                out.write(bench.scene_html(WORDS_PER_SCENE // 50, 50))
            paths.append(os.path.join(wd, path))
    db.commit()
    db.close()
    return project_id, wd, book, paths


def measure(scenes):
    project_id, wd, book, paths = make_project(scenes)
    archive = os.path.join(bench.home, f"growth-{scenes}.pagora")
    timings = {name: [] for name in ("start (get_app_version)", "first snapshot", "snapshot of 10 edits",
                                     "save_project_as", "close_project", "open_project", "search_manuscripts",
                                     "export_book_content")}
    timings["first snapshot"].append(
        call("commit_all_changes", {"projectId": project_id, "message": "all scenes"})[1])
    for _ in range(bench.runs):
        timings["start (get_app_version)"].append(call("get_app_version", {})[1])
        for path in bench.rng.sample(paths, 10):
            with open(path, "w") as out:
                out.write(bench.scene_html(WORDS_PER_SCENE // 50, 50))
        timings["snapshot of 10 edits"].append(
            call("commit_all_changes", {"projectId": project_id, "message": "edit"})[1])
        timings["save_project_as"].append(call("save_project_as", {"projectId": project_id, "filePath": archive})[1])
        timings["close_project"].append(call("close_project", {"projectId": project_id})[1])
        answer, opened = call("open_project", {"filePath": archive})
        project_id = answer.get("project_id", project_id) if isinstance(answer, dict) else project_id
        timings["open_project"].append(opened)
        timings["search_manuscripts"].append(
            call("search_manuscripts", {"projectId": project_id, "query": "zebra-not-found"})[1])
        timings["export_book_content"].append(
            call("export_book_content", {"projectId": project_id, "bookId": book})[1])
    call("close_project", {"projectId": project_id})
    return timings


try:
    results = {scenes: measure(scenes) for scenes in sizes}
finally:
    bench.close()

median = statistics.median
print(f"growth with the project: {', '.join(f'{size:,}' for size in sizes)} scenes of about {WORDS_PER_SCENE} words, "
      f"{bench.runs} runs each (whole processes; the first snapshot once)")
header = "".join(f"{f'{size:,} scenes':>26}" for size in sizes)
print(f"{'command':26}{header}{'s per 1,000 (largest)':>24}{'growth / scene growth':>24}")
small_size = sizes[-2] if len(sizes) > 1 else sizes[0]
for name in results[sizes[0]]:
    cells = ""
    for size in sizes:
        values = results[size][name]
        cells += f"{f'{median(values):.3f} ({min(values):.3f}-{max(values):.3f})':>26}"
    small, large = median(results[small_size][name]), median(results[sizes[-1]][name])
    per_thousand = large / sizes[-1] * 1000
    growth = (large / small) / (sizes[-1] / small_size) if small > 0 else float("nan")
    print(f"{name:26}{cells}{per_thousand:>24.3f}{growth:>24.2f}")
print(f"scene count growth {small_size:,} -> {sizes[-1]:,}: {sizes[-1] / small_size:.0f} times; "
      "commands over 2 s at the largest size:",
      ", ".join(name for name in results[sizes[-1]] if median(results[sizes[-1]][name]) > 2) or "none")
