#!/usr/bin/env python3
"""The 120,000-word fixture novel through `parse_manuscript`, `create_project_from_import` and a
`finalise_import` of 300 characters and about 2,000 scene links, each as a whole `pagora call` process;
medians reported. Aim: under a second each.

usage: bench/import_project_bench.py [path/to/pagora] [--runs N]
"""
import json, os, subprocess, sys, time

from bench_support import Bench, report


def call_with_stdin(bench, command, arguments):
    """A whole `pagora call` whose arguments come on standard input (too large for the command line)."""
    started = time.perf_counter()
    done = subprocess.run([bench.binary, "call", command, "-"], input=json.dumps(arguments), capture_output=True,
                          text=True, env=bench.env)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command} failed: {done.stdout} {done.stderr[-300:]}")
    return json.loads(done.stdout), elapsed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXT = os.path.join(ROOT, "tests", "fixtures", "import", "pride-and-prejudice.txt")


def main():
    bench = Bench()
    timings = {"parse_manuscript": [], "create_project": [], "finalise_import": []}
    characters = [{"name": f"Person {index}", "aliases": [f"P{index}"], "role": "supporting" if index else "protagonist",
                   "description": "Someone in the book.", "personality": "", "appearance": ""} for index in range(300)]
    try:
        for _ in range(bench.runs):
            parsed, seconds = bench.call("parse_manuscript", {"filePath": TEXT})
            timings["parse_manuscript"].append(seconds)
            chapters = [{"title": chapter["title"],
                         "scenes": [{"title": scene["title"], "content": scene["content"]} for scene in chapter["scenes"]]}
                        for chapter in parsed["chapters"]]
            created, seconds = call_with_stdin(bench, "create_project_from_import",
                                               {"name": parsed["title"], "bookTitle": parsed["title"],
                                                "chapters": chapters})
            timings["create_project"].append(seconds)
            per_chapter = 2000 // len(chapters) + 1
            entities = [{"chapter_index": index,
                         "character_names": [f"person {(index * 7 + offset) % 300}" for offset in range(per_chapter)],
                         "location_names": [], "item_names": []} for index in range(len(chapters))]
            _, seconds = call_with_stdin(bench, "finalise_import", {
                "projectId": created["project_info"]["project_id"], "characters": characters, "locations": [],
                "items": [], "events": [], "relationships": [], "chapterEntities": entities})
            timings["finalise_import"].append(seconds)
    finally:
        bench.close()
    report(f"{parsed['word_count']} words, {len(parsed['chapters'])} chapters, {bench.runs} runs", timings)


if __name__ == "__main__":
    main()
