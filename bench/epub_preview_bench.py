#!/usr/bin/env python3
"""The preview and the EPUB of a 120,000-word novel.

Through `pagora serve`: a cold `generate_preview` (a setting changed, so the markup is new: the author's
wait after a change) and a cached one (the same settings again). As whole processes, run in turn:
`pagora call generate_epub` of the book beside a reference that does an EPUB's work with Python's own
zip and JSON modules (C underneath): it reads the same arguments, writes the container, the package,
the navigation and one XHTML page per chapter with the scene breaks, deflated at level 6, and prints
the file as the same JSON byte array; `export_book_content` is shown as the floor of reading the book.
Medians (min, max).

usage: bench/epub_preview_bench.py [path/to/pagora] [--runs N]
"""
import json, os, re, sqlite3, statistics, subprocess, sys, time, urllib.request, uuid

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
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


REFERENCE_EPUB = r"""
import html, io, json, sys, uuid, zipfile
arguments = json.load(sys.stdin)
content, settings = arguments["content"], arguments["settings"]
title = html.escape(content.get("book_name", "Untitled"))
def page(heading, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>' + heading + '</title>'
            '<link rel="stylesheet" type="text/css" href="style.css"/></head><body><section epub:type="chapter">'
            '<h1>' + heading + '</h1>\n' + body + '</section></body></html>')
pages = []
brk = '<p class="scene-break">' + html.escape(settings.get("sceneBreakText", "* * *")) + '</p>\n'
for chapter in content["chapters"]:
    scenes = [scene["html"].strip() for scene in chapter["scenes"] if scene["html"].strip()]
    pages.append((html.escape(chapter["name"]), page(html.escape(chapter["name"]), brk.join(scenes))))
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as epub:
    epub.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    deflate = dict(compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)
    epub.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
                  'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
                  'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
                  **deflate)
    epub.writestr("OEBPS/style.css", "body { margin: 5%; } p { text-indent: 1.5em; margin: 0; }", **deflate)
    items, spine, nav = [], [], []
    for index, (heading, xhtml) in enumerate(pages, 1):
        epub.writestr(f"OEBPS/ch_{index}.xhtml", xhtml, **deflate)
        items.append(f'<item id="ch{index}" href="ch_{index}.xhtml" media-type="application/xhtml+xml"/>')
        spine.append(f'<itemref idref="ch{index}"/>')
        nav.append(f'<li><a href="ch_{index}.xhtml">{heading}</a></li>')
    epub.writestr("OEBPS/nav.xhtml", '<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
                  'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>' + title + '</title></head><body>'
                  '<nav epub:type="toc"><ol>' + "".join(nav) + '</ol></nav></body></html>', **deflate)
    epub.writestr("OEBPS/content.opf", '<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" '
                  'version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
                  '<dc:identifier id="id">urn:uuid:' + str(uuid.uuid4()) + '</dc:identifier><dc:title>' + title +
                  '</dc:title><dc:language>en</dc:language></metadata><manifest>'
                  '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
                  '<item id="css" href="style.css" media-type="text/css"/>' + "".join(items) +
                  '</manifest><spine>' + "".join(spine) + '</spine></package>', **deflate)
sys.stdout.write(json.dumps(list(buffer.getvalue())))
"""


def reference_epub(bench, arguments):
    """The reference writer as a whole process, its arguments and answer through files as `whole_call`'s."""
    arguments_path, answer_path = os.path.join(bench.home, "arguments.json"), os.path.join(bench.home, "answer.json")
    with open(arguments_path, "w") as out:
        json.dump(arguments, out)
    with open(arguments_path) as stdin, open(answer_path, "w") as stdout:
        started = time.perf_counter()
        done = subprocess.run([sys.executable, "-c", REFERENCE_EPUB], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, text=True)
        elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"the reference EPUB writer failed: {done.stderr[-300:]}")
    with open(answer_path) as answer:
        size = len(json.loads(answer.read()))
    return size, elapsed


def span(values):
    return (f"{statistics.median(values) * 1000:8.1f} ms (min {min(values) * 1000:.1f}, "
            f"max {max(values) * 1000:.1f})")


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

        content_calls, epub_calls, reference_calls = [], [], []
        for _ in range(bench.runs):
            content_calls.append(whole_call(bench, "export_book_content", {"projectId": project_id, "bookId": book_id})[1])
            out, seconds = whole_call(bench, "generate_epub", {"content": content, "settings": SETTINGS})
            epub_calls.append(seconds)
            reference_size, seconds = reference_epub(bench, {"content": content, "settings": SETTINGS})
            reference_calls.append(seconds)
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

        epub_median, reference_median = statistics.median(epub_calls), statistics.median(reference_calls)
        ratios = [epub / reference for epub, reference in zip(epub_calls, reference_calls)]
        print(f"a {words}-word novel of 40 chapters, {bench.runs} runs, median (min, max):")
        print(f"  generate_preview, cold (serve)      {span(cold)}   {pages} pages "
              f"(aim: under 1000 ms), reply {sizes['generate_preview'] / 1e6:.2f} MB")
        print(f"  generate_preview, cached (serve)    {span(cached)}   (aim: under 50 ms)")
        print(f"  pagora call export_book_content     {span(content_calls)}   (reading the book alone)")
        print(f"  pagora call generate_epub           {span(epub_calls)}   {epub_size} bytes")
        print(f"  reference EPUB writer (Python)      {span(reference_calls)}   {reference_size} bytes")
        print(f"  ratio generate_epub / reference     {epub_median / reference_median:8.2f}   "
              f"(pairwise median {statistics.median(ratios):.2f}, min {min(ratios):.2f}, max {max(ratios):.2f})")
    finally:
        bench.close()


if __name__ == "__main__":
    main()
