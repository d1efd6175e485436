#!/usr/bin/env python3
"""The preview and the EPUB of a 120,000-word novel.

Through `pagora serve`: a cold `generate_preview` (a setting changed, so the markup is new: the author's
wait after a change) and a cached one (the same settings again). Through `pagora call`, as whole
processes in one run: `generate_epub` of the book beside `export_book_content` of the same book.

usage: bench/epub_preview_bench.py [path/to/pagora] [--runs N]
"""
import json, os, re, sqlite3, statistics, subprocess, sys, time, urllib.request, uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Bench  # noqa: E402

SETTINGS = {"pageWidth": 6, "pageHeight": 9, "marginTop": 0.75, "marginBottom": 0.75, "marginInside": 0.8,
            "marginOutside": 0.6, "mirrorMargins": True, "fontFamily": "EB Garamond", "fontSize": 11,
            "lineSpacing": 1.3, "firstLineIndent": 0.3, "paragraphStyle": "indented", "chapterAlignment": "center",
            "chapterStartOn": "next-page", "sceneBreakText": "* * *", "sceneBreakSpacing": "normal",
            "includeTitlePage": True, "authorName": "A. Writer", "pageNumbers": "bottom-outside", "includeToc": True}


def whole_call(bench, command, arguments):
    """One whole `pagora call` with its arguments read from a file and its answer written to one, so that
    the time is the process's and not that of the pipes to this script."""
    arguments_path, answer_path = os.path.join(bench.home, "arguments.json"), os.path.join(bench.home, "answer.json")
    with open(arguments_path, "w") as out:
        json.dump(arguments, out)
    with open(arguments_path) as stdin, open(answer_path, "w") as stdout:
        started = time.perf_counter()
        done = subprocess.run([bench.binary, "call", command, "-"], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, text=True, env=bench.env)
        elapsed = time.perf_counter() - started
    with open(answer_path) as answer:
        text = answer.read()
    if done.returncode != 0:
        sys.exit(f"{command} failed: {text[:300]} {done.stderr[-300:]}")
    return text, elapsed


def make_novel(bench, words=120_000, chapters=40, scenes=3):
    info, _ = bench.call("create_project", {"name": "Benchmark Novel"})
    project_id, wd = info["project_id"], info["working_directory"]
    db = sqlite3.connect(os.path.join(wd, "database.sqlite"))
    book = db.execute("SELECT id FROM books").fetchone()[0]
    per_scene = words // (chapters * scenes)
    for chapter_index in range(chapters):
        chapter = str(uuid.uuid4())
        db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
                   (chapter, book, f"Chapter {chapter_index + 1}", chapter_index + 2))
        for scene_index in range(scenes):
            scene = str(uuid.uuid4())
            path = f"manuscripts/{scene}.md"
            db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?, ?, ?, ?)",
                       (scene, chapter, scene_index, path))
            with open(os.path.join(wd, path), "w") as out:
                out.write(bench.scene_html(per_scene // 50, 50))
    db.commit()
    db.close()
    return project_id, book


def main():
    bench = Bench()
    try:
        project_id, book_id = make_novel(bench)
        content_text, _ = whole_call(bench, "export_book_content", {"projectId": project_id, "bookId": book_id})
        content = json.loads(content_text)
        words = sum(len(re.sub("<[^>]+>", " ", s["html"]).split()) for c in content["chapters"] for s in c["scenes"])

        content_calls, epub_calls = [], []
        for _ in range(bench.runs):
            content_calls.append(whole_call(bench, "export_book_content", {"projectId": project_id, "bookId": book_id})[1])
            out, seconds = whole_call(bench, "generate_epub", {"content": content, "settings": SETTINGS})
            epub_calls.append(seconds)
        epub_size = len(json.loads(out))

        server = subprocess.Popen([bench.binary, "serve", "--port", "0"], env=bench.env, stdout=subprocess.PIPE,
                                  text=True)
        try:
            address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", server.stdout.readline())
            base, token = address.group(1), address.group(2)

            def invoke(command, args):
                request = urllib.request.Request(base + "/ipc/invoke", method="POST",
                                                 data=json.dumps({"cmd": command, "args": args, "client": "page"}).encode(),
                                                 headers={"Content-Type": "application/json", "X-Pagora-Token": token})
                started = time.perf_counter()
                with urllib.request.urlopen(request, timeout=300) as reply:
                    body = reply.read()
                elapsed = time.perf_counter() - started
                answer = json.loads(body)
                sizes[command] = len(body)
                if not answer["ok"]:
                    sys.exit(f"{command} failed: {answer['value']}")
                return answer["value"], elapsed

            sizes = {}
            invoke("set_preview_content", {"content": content})
            cold, cached, pages = [], [], 0
            for run in range(bench.runs):
                changed = dict(SETTINGS, fontSize=10 + 0.25 * run)
                value, seconds = invoke("generate_preview", {"settings": changed, "requestId": 2 * run})
                cold.append(seconds)
                pages = value["totalPages"]
                _, seconds = invoke("generate_preview", {"settings": changed, "requestId": 2 * run + 1})
                cached.append(seconds)
        finally:
            server.terminate()
            server.wait(10)

        content_median, epub_median = statistics.median(content_calls), statistics.median(epub_calls)
        print(f"a {words}-word novel of 40 chapters, median of {bench.runs} runs:")
        print(f"  generate_preview, cold (serve)      {statistics.median(cold) * 1000:8.1f} ms   {pages} pages "
              f"(aim: under 1000 ms), reply {sizes['generate_preview'] / 1e6:.2f} MB")
        print(f"  generate_preview, cached (serve)    {statistics.median(cached) * 1000:8.1f} ms   (aim: under 50 ms)")
        print(f"  pagora call export_book_content     {content_median * 1000:8.1f} ms")
        print(f"  pagora call generate_epub           {epub_median * 1000:8.1f} ms   {epub_size} bytes")
        print(f"  ratio                               {epub_median / content_median:8.2f}   (aim: at most 3)")
    finally:
        bench.close()


if __name__ == "__main__":
    main()
