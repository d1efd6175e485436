#!/usr/bin/env python3
"""The 120,000-word fixture novel through `parse_manuscript`, `create_project_from_import` and a
`finalise_import` of 300 characters and about 2,000 scene links, each as a whole `pagora call` process;
medians reported. Aim: under a second each. Beside them, in turn with them, a reference as one whole Python
process: the same text read, cut at its chapter headings into paragraphs of HTML, and written as one file and one
SQLite row per chapter (the parse and the project's creation together).

usage: bench/import_project_bench.py [path/to/pagora] [--runs N]
"""
import json, os, shutil, statistics, subprocess, sys, time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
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

# The reference's work: read, cut at the headings, one file and one row per chapter.
REFERENCE = """
import html, os, re, sqlite3, sys
text = open(sys.argv[1], encoding="utf-8").read()
parts = re.split(r"(?m)^(Chapter [0-9IVXLC]+\\.?.*)$", text)
folder = sys.argv[2]
os.makedirs(os.path.join(folder, "manuscripts"))
db = sqlite3.connect(os.path.join(folder, "database.sqlite"))
db.execute("CREATE TABLE chapters (id INTEGER PRIMARY KEY, name TEXT, manuscript_path TEXT, word_count INTEGER)")
for index in range(1, len(parts) - 1, 2):
    body = "".join("<p>" + html.escape(" ".join(p.split())) + "</p>" for p in re.split(r"\\n\\s*\\n", parts[index + 1]) if p.strip())
    path = f"manuscripts/{index}.md"
    with open(os.path.join(folder, path), "w", encoding="utf-8") as out:
        out.write(body)
    db.execute("INSERT INTO chapters (name, manuscript_path, word_count) VALUES (?, ?, ?)", (parts[index].strip(), path, len(parts[index + 1].split())))
db.commit()
print((len(parts) - 1) // 2)
"""

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXT = os.path.join(ROOT, "tests", "fixtures", "import", "pride-and-prejudice.txt")


def main():
    bench = Bench()
    timings = {"parse_manuscript": [], "create_project": [], "finalise_import": [], "parse + create": [], "reference": []}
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
            timings["parse + create"].append(timings["parse_manuscript"][-1] + timings["create_project"][-1])
            folder = os.path.join(bench.home, "reference")
            shutil.rmtree(folder, ignore_errors=True)
            started = time.perf_counter()
            reference_chapters = subprocess.run([sys.executable, "-c", REFERENCE, TEXT, folder], check=True, capture_output=True, text=True).stdout
            timings["reference"].append(time.perf_counter() - started)
    finally:
        bench.close()
    report(f"{parsed['word_count']} words, {len(parsed['chapters'])} chapters, {bench.runs} runs "
           f"(the reference found {reference_chapters.strip()} chapters)", timings)
    median = lambda key: statistics.median(timings[key])
    print(f"ratio of medians: parse + create / reference {median('parse + create') / median('reference'):.2f}")


if __name__ == "__main__":
    main()
