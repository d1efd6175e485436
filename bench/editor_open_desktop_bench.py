#!/usr/bin/env python3
"""Opening the Editor on a long book in the desktop window under Xvfb: from the click on the rail's Editor button
to the opening chapter's prose, and to the last scene file read, beside (in the same window and run) one
`read_manuscript` round trip through the window's bridge and every scene file read one after another.

usage: editor_open_desktop_bench.py [path/to/pagora] [--runs N] [--scenes N]"""
import json, os, shutil, sqlite3, statistics, subprocess, sys, uuid

from bench_support import Bench

here = os.path.dirname(os.path.abspath(__file__))
bridge = os.path.join(os.path.dirname(here), "tests", "desktop", "probe_bridge.js")
scenes_wanted = 300
if "--scenes" in sys.argv:
    at = sys.argv.index("--scenes"); scenes_wanted = int(sys.argv[at + 1]); del sys.argv[at:at + 2]
bench = Bench()
if "--runs" not in sys.argv:
    bench.runs = 5
VOCABULARY = "the tide came in over the pier while gulls waited and lanterns swung in a slow salt wind".split()


def scene_html(index):
    words = [VOCABULARY[(n + index * 3) % len(VOCABULARY)] for n in range(700)]
    return f"<p>Scene {index} begins here.</p>" + "".join("<p>" + " ".join(words[s:s + 100]) + ".</p>" for s in range(0, 700, 100))


def figures(values):
    return {"median_ms": round(statistics.median(values), 1), "min_ms": round(min(values), 1), "max_ms": round(max(values), 1)}


try:
    settings, _ = bench.call("get_settings", {})
    settings.update(setup_completed=True, walkthrough_completed=True, provider_type="none")
    bench.call("update_settings", {"settings": settings})
    info, _ = bench.call("create_project", {"name": "Long Book"})
    project_id, wd = info["project_id"], info["working_directory"]
    data, _ = bench.call("get_workspace_data", {"projectId": project_id})
    first = sorted((c for c in data["chapters"] if c["chapter_type"] == "regular"), key=lambda c: c["sort_order"])[0]
    paths = []
    db = sqlite3.connect(os.path.join(wd, "database.sqlite"))
    for chapter_index in range((scenes_wanted + 9) // 10):
        if chapter_index == 0:
            chapter = first["id"]
            # The chapter's own first scene opens first and holds scene 0.
            opening = sorted((s for s in data["scenes"] if s["chapter_id"] == chapter), key=lambda s: s["sort_order"])[0]
            with open(os.path.join(wd, opening["manuscript_path"]), "w") as out:
                out.write(scene_html(0))
            paths.append(opening["manuscript_path"])
        else:
            chapter = str(uuid.uuid4())
            db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
                       (chapter, first["book_id"], "", first["sort_order"] + chapter_index))
        for scene_index in range(1 if chapter_index == 0 else 0, min(10, scenes_wanted - chapter_index * 10)):
            scene = str(uuid.uuid4())
            path = f"manuscripts/{scene}.md"
            db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?, ?, ?, ?)",
                       (scene, chapter, scene_index, path))
            with open(os.path.join(wd, path), "w") as out:
                out.write(scene_html(len(paths)))
            paths.append(path)
    db.commit()
    db.close()

    work = bench.home
    results = []
    for run in range(bench.runs):
        dump = os.path.join(work, "dump")
        shutil.rmtree(dump, ignore_errors=True)
        os.makedirs(dump)
        with open(os.path.join(dump, "probe.js"), "w") as script:
            script.write(f"const PROJECT_ID = {json.dumps(project_id)};\nconst PATHS = {json.dumps(paths)};\n")
            script.write(open(bridge).read())
            script.write(open(os.path.join(here, "editor_open_desktop_probe.js")).read())
        env = dict(bench.env, PAGORA_TEST_DUMP=dump, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                   NO_AT_BRIDGE="1")
        for folder in ("home", "runtime"):
            os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        window = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", os.path.abspath(bench.binary)], cwd=work, env=env, timeout=900,
                                capture_output=True, text=True)
        events = [json.loads(line) for line in open(os.path.join(dump, "events.jsonl"))] if os.path.exists(os.path.join(dump, "events.jsonl")) else []
        result = next((e["payload"] for e in events if e["event"] == "pagora-test://result"), None)
        if not result or "error" in result:
            sys.exit(f"run {run}: {result} {os.listdir(dump)} {window.stderr[-1500:]}")
        results.append(result)
    pick = lambda key: [r[key] for r in results]
    print(json.dumps({
        "scenes": len(paths), "runs": len(results),
        "click_to_chapter_prose": figures(pick("prose")),
        "click_to_whole_book_read": figures(pick("whole")),
        "progress_shown_in_runs": sum(1 for r in results if r["progress"]),
        "reference_one_read_round_trip": figures(pick("one")),
        "reference_sequential_read_of_every_scene": figures(pick("sequential")),
        "ratio_prose_to_sequential": round(statistics.median(pick("prose")) / statistics.median(pick("sequential")), 3),
    }, indent=2))
finally:
    bench.close()
