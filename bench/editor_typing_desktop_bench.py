#!/usr/bin/env python3
"""Key-to-paint in the Editor in the desktop window under Xvfb, beside a plain contenteditable holding the same
HTML laid over the same page: keys pressed in the window at the end of the middle paragraph of a chapter's middle
scene, timed in the page from the keydown to the next animation frame and to the task that frame queues. The two
are typed in alternating blocks of 200 keys, so a busy machine weighs on both alike; each size prints the medians of
all keys, the min and max of the blocks' medians, and the ratio of the medians.

usage: editor_typing_desktop_bench.py [path/to/pagora] [--words 10000,50000] [--rounds 5]"""
import json, os, statistics, sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, desktop_probe

here = os.path.dirname(os.path.abspath(__file__))
bench = Bench(options=("words", "rounds"))
sizes = [int(words) for words in bench.options.get("words", "10000,50000").split(",")]
rounds = int(bench.options.get("rounds", 5))
KEYS = 200
WORDS_PER_PARAGRAPH = 100
VOCABULARY = "the tide came in over the pier while gulls waited and lanterns swung in a slow salt wind".split()


def scene_html(words, seed):
    paragraphs = []
    for start in range(0, words, WORDS_PER_PARAGRAPH):
        text = [VOCABULARY[(index * 7 + seed) % len(VOCABULARY)] for index in range(start, min(words, start + WORDS_PER_PARAGRAPH))]
        paragraphs.append(f"<p>{' '.join(text)}.</p>")
    return "".join(paragraphs)


def chapter_of(words):
    """A new project whose chapter holds three scenes of `words` words in all; answers the scenes' HTML."""
    project_id = bench.call("create_project", {"name": f"Benchmark {words}"})[0]["project_id"]
    data, _ = bench.call("get_workspace_data", {"projectId": project_id})
    chapter = next(c for c in data["chapters"] if c["chapter_type"] == "regular")
    for position in (1, 2):
        bench.call("insert_scene_at", {"projectId": project_id, "chapterId": chapter["id"], "position": position})
    data, _ = bench.call("get_workspace_data", {"projectId": project_id})
    scenes = sorted((s for s in data["scenes"] if s["chapter_id"] == chapter["id"]), key=lambda s: s["sort_order"])
    per_scene = -(-words // 3)
    contents = [scene_html(per_scene, index) for index in range(3)]
    for scene, content in zip(scenes, contents):
        bench.call("write_manuscript", {"projectId": project_id, "manuscriptPath": scene["manuscript_path"], "content": content})
    return per_scene, contents


def typed(per_scene, contents):
    """One window run; answers the probe's result."""
    paragraphs = -(-per_scene // WORDS_PER_PARAGRAPH)
    prelude = (f"const KEYS = {KEYS};\nconst ROUNDS = {rounds};\nconst PER_SCENE_PARAGRAPHS = {paragraphs};\n"
               f"const MIDDLE = {paragraphs // 2};\nconst PLAIN_HTML = {json.dumps(''.join(contents))};\n")
    return desktop_probe(bench.binary, bench.env, bench.home, prelude,
                         os.path.join(here, "editor_typing_desktop_probe.js"), 3600)


def median(values):
    return statistics.median(values)


def figures(blocks, key):
    every = [time[key] for block in blocks for time in block]
    medians = [median([time[key] for time in block]) for block in blocks]
    every.sort()
    return {"median_ms": round(median(every), 2), "block_min_ms": round(min(medians), 2), "block_max_ms": round(max(medians), 2),
            "p95_ms": round(every[min(len(every) - 1, int(0.95 * len(every)))], 2)}


def phases(blocks):
    """The mean time per key of each stretch from the key's arrival to the task after its frame; a stretch whose
    end the page did not see (no input event, or the frame came first) is left out of that key."""
    keys = [time for block in blocks for time in block]
    marks = ("dispatched", "input", "settled", "frame", "paint")
    spans = {"to_keydown": [], "keydown_to_input": [], "input_to_settled": [], "settled_to_frame": [], "frame_to_paint": []}
    for time in keys:
        previous = 0
        for mark, span in zip(marks, spans):
            if time[mark] is None or time[mark] < previous:
                continue
            spans[span].append(time[mark] - previous)
            previous = time[mark]
    return {span: round(sum(values) / len(keys), 2) for span, values in spans.items()}


try:
    settings, _ = bench.call("get_settings", {})
    settings.update(setup_completed=True, walkthrough_completed=True, provider_type="none")
    bench.call("update_settings", {"settings": settings})
    for words in sizes:
        per_scene, contents = chapter_of(words)
        result = typed(per_scene, contents)
        report = {"words": per_scene * 3, "keys_per_side": sum(len(block) for block in result["editor"]), "engine": result["agent"]}
        for key, name in (("paint", "key_to_paint"), ("frame", "key_to_frame")):
            editor, plain = figures(result["editor"], key), figures(result["plain"], key)
            report[name] = {"editor": editor, "plain_contenteditable": plain, "ratio": round(editor["median_ms"] / plain["median_ms"], 2)}
        report["mean_ms_per_key"] = {side: phases(result[side]) for side in ("editor", "plain")}
        print(json.dumps(report, indent=2), flush=True)
finally:
    bench.close()
