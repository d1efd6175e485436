#!/usr/bin/env python3
"""Opening the Editor on a long book in the desktop window under Xvfb: from the click on the rail's Editor button,
made once the restored project's Workspace shows its first scene card, to the frame that paints the opening chapter's
prose, and to the last scene file read. Beside it, in the same window and run, through the window's bridge: one
`read_manuscript` round trip; the book's outline and then the opening chapter's scene files six at a time (the least a
page must do to show the chapter); every scene file read six at a time, as the Editor reads them. With --against,
another build of the program (such as one before a change) opens the same book in runs interleaved with this one's.

usage: editor_open_desktop_bench.py [path/to/pagora] [--runs N] [--scenes N] [--against path/to/pagora]"""
import json, os, statistics, sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, desktop_probe
from long_book import fill

here = os.path.dirname(os.path.abspath(__file__))
bench = Bench(options=("scenes", "against"))
scenes_wanted = int(bench.options.get("scenes", 300))
if "runs" not in bench.options:
    bench.runs = 5


def figures(values):
    return {"median_ms": round(statistics.median(values), 1), "min_ms": round(min(values), 1), "max_ms": round(max(values), 1)}


def summary(results):
    """The figures of one program's runs."""
    pick = lambda key: [r[key] for r in results]
    return {
        "click_to_chapter_prose": figures(pick("prose")),
        "click_to_manuscript_ready_fading_in": figures(pick("ready")),
        "click_to_whole_book_read": figures(pick("whole")),
        "progress_shown_in_runs": sum(1 for r in results if r["progress"]),
        "reference_one_read_round_trip": figures(pick("one")),
        "reference_outline_then_opening_chapter_six_in_flight": figures(pick("chapter")),
        "reference_book_read_six_in_flight": figures(pick("book")),
        "ratio_prose_to_chapter_read": round(statistics.median(pick("prose")) / statistics.median(pick("chapter")), 3),
        "ratio_whole_to_book_read": round(statistics.median(pick("whole")) / statistics.median(pick("book")), 3),
    }


try:
    settings, _ = bench.call("get_settings", {})
    settings.update(setup_completed=True, walkthrough_completed=True, provider_type="none")
    bench.call("update_settings", {"settings": settings})
    info, _ = bench.call("create_project", {"name": "Long Book"})
    project_id, wd = info["project_id"], info["working_directory"]
    paths = fill(os.path.join(wd, "database.sqlite"), wd, scenes_wanted)

    work = bench.home
    programs = [bench.binary] + ([bench.options["against"]] if "against" in bench.options else [])
    results = {program: [] for program in programs}
    prelude = (f"const PROJECT_ID = {json.dumps(project_id)};\nconst PATHS = {json.dumps(paths)};\n"
               f"const CHAPTER_PATHS = {json.dumps(paths[:10])};\n")
    for run in range(bench.runs):
        for program in programs:
            results[program].append(desktop_probe(program, bench.env, work, prelude,
                                                  os.path.join(here, "editor_open_desktop_probe.js"), 900))
    figures_of = {"scenes": len(paths), "runs": bench.runs, **summary(results[bench.binary])}
    if len(programs) > 1:
        figures_of["against"] = {"program": programs[1], **summary(results[programs[1]])}
    print(json.dumps(figures_of, indent=2))
finally:
    bench.close()
