#!/usr/bin/env python3
"""Times `search_manuscripts` on a 300-scene book against `grep -rliF` over the same scene files, run in
turn, for a word found nowhere (every scene read to its end); prints CPU and wall time (median, min, max)
and the median of the pairwise ratios. The goal is within 3 times grep.

usage: bench/manuscript_search_bench.py [path/to/pagora] [--runs N]   (7 runs by default)
"""
import json, os, sqlite3, statistics, subprocess, sys, time, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench

bench = Bench()
if "--runs" not in sys.argv:
    bench.runs = 7
MARKS = [("<p>", "</p>"), ("<p><em>", "</em></p>"), ("<p style=\"text-align: center\">", "</p>"),
         ("<blockquote><p>", "</p></blockquote>"), ("<p><span data-note-id=\"n1\" data-note-color=\"yellow\">",
                                                   "</span></p>")]


def scene_html(words):
    """About `words` words of prose in the editor's markup, with curly quotes and dashes."""
    paragraphs = []
    while words > 0:
        count = min(words, 70)
        text = " ".join(bench.rng.choice(WORDS) for _ in range(count))
        text = "\u201c" + text.capitalize() + ",\u201d she said \u2014 don\u2019t."
        opening, closing = MARKS[len(paragraphs) % len(MARKS)]
        paragraphs.append(opening + text + closing)
        words -= count
    return "".join(paragraphs)


WORDS = "the quick brown fox jumps over a lazy dog while rain falls softly on old stone".split()


def run(argv):
    """One whole process: (cpu seconds, wall seconds, standard output)."""
    started = time.perf_counter()
    process = subprocess.Popen(argv, env=bench.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) not in (0, 1):  # grep answers 1 when nothing matches
        sys.exit(f"{argv[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime, wall, out


def line(name, values):
    return (f"{name:22} median {statistics.median(values) * 1000:7.1f} ms   "
            f"(min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")


try:
    info, _ = bench.call("create_project", {"name": "Search Benchmark"})
    project_id, wd = info["project_id"], info["working_directory"]
    db = sqlite3.connect(os.path.join(wd, "database.sqlite"))
    book = db.execute("SELECT id FROM books").fetchone()[0]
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
                out.write(scene_html(700))
    db.commit()
    db.close()

    query = "zephyrine"
    search = [bench.binary, "call", "search_manuscripts", json.dumps({"projectId": project_id, "query": query})]
    grep = ["grep", "-rliF", query, os.path.join(wd, "manuscripts")]
    if json.loads(run(search)[2]) != [] or run(grep)[2] != b"":
        sys.exit("the word was found somewhere")
    samples = {"search_manuscripts": [], "grep -rliF": []}
    for _ in range(bench.runs):
        samples["search_manuscripts"].append(run(search)[:2])
        samples["grep -rliF"].append(run(grep)[:2])
    size = sum(os.path.getsize(os.path.join(wd, "manuscripts", name)) for name in os.listdir(os.path.join(wd, "manuscripts")))
    print(f"300 scenes, about 210,000 words, {size / 1e6:.2f} MB of scene files, a word found nowhere, "
          f"{bench.runs} runs each in turn")
    for figure, index in (("cpu", 0), ("wall", 1)):
        for name, values in samples.items():
            print(line(f"{name} {figure}", [value[index] for value in values]))
        ratios = [a[index] / b[index] for a, b in zip(samples["search_manuscripts"], samples["grep -rliF"]) if b[index] > 0]
        if ratios:
            print(f"ratio {figure:16} median {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})"
                  f"   (goal: within 3)")
finally:
    bench.close()
