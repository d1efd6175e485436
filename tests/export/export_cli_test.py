#!/usr/bin/env python3
"""The EPUB book through `pagora call` and the preview pages through `pagora serve`.

The EPUBs are checked with EPUBCheck when scripts/setup.d/40-epubcheck could fetch it; without it the
test says so and reads every entry with an XML parser instead. The preview's pages need the typesetting
engine; without it only the preview's failures are checked.

usage: export_cli_test.py PAGORA_BINARY
"""
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.request
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

BINARY = sys.argv[1]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EPUBCHECK = os.path.join(ROOT, ".cache", "epubcheck", "lib")
TYPST = os.environ.get("PAGORA_TYPST") or os.path.join(ROOT, ".cache", "typst", "bin", "typst")

OPF = "{http://www.idpf.org/2007/opf}"
XHTML = "{http://www.w3.org/1999/xhtml}"
EPUB = "{http://www.idpf.org/2007/ops}"


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, "-"], env=env, input=json.dumps(args), capture_output=True,
                         text=True)
    if out.returncode != 0:
        raise AssertionError(f"{command} failed: {out.stdout} {out.stderr}")
    return json.loads(out.stdout)


def settings(**changes):
    value = {
        "pageWidth": 6, "pageHeight": 9, "marginTop": 0.75, "marginBottom": 0.75, "marginInside": 0.8,
        "marginOutside": 0.6, "mirrorMargins": False, "fontFamily": "EB Garamond", "fontSize": 11,
        "lineSpacing": 1.3, "firstLineIndent": 0.3, "paragraphStyle": "indented", "chapterAlignment": "center",
        "chapterStartOn": "next-page", "sceneBreakText": "* * *", "sceneBreakSpacing": "normal",
        "includeTitlePage": True, "authorName": "Ada Writer", "pageNumbers": "bottom-center",
    }
    value.update(changes)
    return value


def scene(html, kind="none", name="Scene"):
    return {"name": name, "html": html, "scene_type": kind}


def book(name="Tom & Jerry"):
    hostile = ('<p>Caf&eacute; <img src="http://far.example/x.png" onerror="x()"> and'
               ' <span data-ai-authored="true">help</span>.<br>Next line</p>'
               '<script>alert(1)</script><p onclick="steal()">Click</p>')
    return {"book_name": name, "chapters": [
        {"name": "Front", "chapter_type": "front_matter", "scenes": [
            scene("<p>For my mother &mdash; always</p>", "dedication"),
            scene("<p>Thanks to all&hellip;</p>", "acknowledgements")]},
        {"name": "The Chase", "chapter_type": "regular", "scenes": [scene(hostile), scene("<p>Second</p>")]},
        {"name": "The Cheese", "chapter_type": "regular", "scenes": [scene("<p>&ldquo;Gouda&rdquo;&nbsp;!</p>")]},
    ]}


def epub_bytes(env, content, layout, cover=None):
    args = {"content": content, "settings": layout}
    if cover is not None:
        args["coverImagePath"] = cover
    value = call(env, "generate_epub", args)
    assert isinstance(value, list) and all(isinstance(b, int) and 0 <= b <= 255 for b in value[:64])
    return bytes(value)


def one_pixel_png():
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00\xff\x80\x00")) + \
        chunk(b"IEND", b"")


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def check_structure(data):
    names = None
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        assert infos[0].filename == "mimetype" and infos[0].compress_type == zipfile.ZIP_STORED
        assert archive.read("mimetype") == b"application/epub+zip" and infos[0].file_size == 20
        assert all(info.compress_type == zipfile.ZIP_DEFLATED for info in infos[1:]), names
        # The first local header carries no extra field.
        name_length, extra_length = struct.unpack("<HH", data[26:30])
        assert (name_length, extra_length) == (8, 0), (name_length, extra_length)
        entries = {name: archive.read(name) for name in names}
    return names, entries


def check_with_epubcheck(path):
    classpath = os.path.join(EPUBCHECK, "*")
    out = subprocess.run(["java", "-cp", classpath, "com.adobe.epubcheck.tool.Checker", path],
                         capture_output=True, text=True)
    report = out.stdout + out.stderr
    assert out.returncode == 0, report
    assert "No errors or warnings detected." in report, report
    assert re.search(r"Messages: 0 fatals / 0 errors / 0 warnings", report), report


def check_every_entry_parses(entries):
    for name, data in entries.items():
        if name == "mimetype" or name.endswith((".css", ".png", ".jpg", ".jpeg", ".gif", ".webp")):
            continue
        ElementTree.fromstring(data)


def check_epub(path, entries, have_epubcheck):
    if have_epubcheck:
        check_with_epubcheck(path)
    else:
        check_every_entry_parses(entries)


def epub_checks(env, folder, have_epubcheck):
    data = epub_bytes(env, book(), settings(chapterAlignment="right", titlePageAlignment="right",
                                             sceneBreakText="<*>"))
    path = write(folder, "book.epub", data)
    names, entries = check_structure(data)
    assert names == ["mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
                     "OEBPS/title.xhtml", "OEBPS/fm_1.xhtml", "OEBPS/ch_2.xhtml", "OEBPS/ch_3.xhtml",
                     "OEBPS/fm_4.xhtml", "OEBPS/stylesheet.css", "OEBPS/content.opf", "OEBPS/toc.ncx",
                     "OEBPS/nav.xhtml"], names
    opf = ElementTree.fromstring(entries["OEBPS/content.opf"])
    manifest = {item.get("id"): item.get("href") for item in opf.find(f"{OPF}manifest")}
    spine = [manifest[ref.get("idref")] for ref in opf.find(f"{OPF}spine")]
    assert spine == ["title.xhtml", "fm_1.xhtml", "ch_2.xhtml", "ch_3.xhtml", "fm_4.xhtml"], spine
    assert opf.find(f"{OPF}metadata/{{http://purl.org/dc/elements/1.1/}}title").text == "Tom & Jerry"
    nav = ElementTree.fromstring(entries["OEBPS/nav.xhtml"])
    toc = next(n for n in nav.iter(f"{XHTML}nav") if n.get(f"{EPUB}type") == "toc")
    titles = [a.text for a in toc.iter(f"{XHTML}a")]
    assert titles == ["Dedication", "The Chase", "The Cheese", "Acknowledgements"], titles
    chapter = entries["OEBPS/ch_2.xhtml"].decode()
    title_page = entries["OEBPS/title.xhtml"].decode()
    assert "h1 { text-align: center;" in chapter, chapter
    assert "body { font-family: serif; text-align: right;" in title_page, title_page
    assert '<p style="text-align:center;margin:1.5em 0">&lt;*&gt;</p>' in chapter, chapter
    assert "<h1>Tom &amp; Jerry</h1>" in title_page, title_page
    for hostile in ("<img", "<script", "onclick", "onerror", "data-ai-authored", "&eacute;", "<br>"):
        assert hostile not in chapter, (hostile, chapter)
    assert "Caf\u00e9" in chapter and "<br/>Next line" in chapter, chapter
    check_epub(path, entries, have_epubcheck)

    # A book without pages, and one with only its title page, still make packages a reader takes.
    for name, layout in (("empty", settings(includeTitlePage=False)), ("title-only", settings())):
        data = epub_bytes(env, {"book_name": "Nothing Yet", "chapters": []}, layout)
        names, entries = check_structure(data)
        assert names[-4:] == ["OEBPS/stylesheet.css", "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/nav.xhtml"], names
        check_epub(write(folder, name + ".epub", data), entries, have_epubcheck)


def noncharacter_checks(env, folder, have_epubcheck):
    """Characters XML refuses, typed or as character references, leave the package; the rest stays."""
    content = {"book_name": "Tom\ufffe Jerry\uffff", "chapters": [
        {"name": "The\ufffe Chase", "chapter_type": "regular", "scenes": [
            scene("<p>Caf\u00e9\ufffe one &#xFFFE;two &#xD800;three &#xFFFF;four &#1;five \U0001F600</p>",
                  name="Scene\ufffe")]}]}
    data = epub_bytes(env, content, settings(authorName="Ada\uffff Writer", fontFamily="EB\ufffe Garamond\uffff",
                                             sceneBreakText="*\ufffe*"))
    path = write(folder, "nonchars.epub", data)
    _, entries = check_structure(data)
    for name, entry in entries.items():
        text = entry.decode("utf-8") if name.endswith((".xhtml", ".opf", ".ncx", ".xml")) else ""
        for refused in ("\ufffe", "\uffff", "&#xFFFE;", "&#xD800;", "&#xFFFF;", "&#1;", "\x01"):
            assert refused not in text, (name, refused)
    chapter = entries["OEBPS/ch_1.xhtml"].decode()
    # The HTML reader may stand U+FFFD in for a typed noncharacter; XML allows that one.
    assert re.search("Caf\u00e9\ufffd? one two \ufffd?three four five \U0001F600", chapter), chapter
    assert 'font-family: "EB Garamond", serif' in chapter, chapter
    opf = ElementTree.fromstring(entries["OEBPS/content.opf"])
    assert opf.find(f"{OPF}metadata/{{http://purl.org/dc/elements/1.1/}}title").text == "Tom Jerry"
    check_epub(path, entries, have_epubcheck)


def cover_checks(env, folder, have_epubcheck):
    project = call(env, "create_project", {"name": "Covers"})["project_id"]
    book_row = call(env, "add_book", {"projectId": project, "name": "Covered"})
    book_id = book_row["book"]["id"]
    png = one_pixel_png()
    upload = os.path.join(folder, "upload")
    os.makedirs(upload, exist_ok=True)
    call(env, "upload_book_cover", {"projectId": project, "bookId": book_id,
                                     "sourcePath": write(upload, "Cover.PNG", png)})
    cover = call(env, "get_book_cover_path", {"projectId": project, "bookId": book_id})
    assert cover, "the uploaded cover has no path"
    data = epub_bytes(env, book("Covered"), settings(), cover)
    names, entries = check_structure(data)
    assert names[3] == "OEBPS/cover.png", names
    opf = ElementTree.fromstring(entries["OEBPS/content.opf"])
    item = next(i for i in opf.find(f"{OPF}manifest") if i.get("href") == "cover.png")
    assert item.get("media-type") == "image/png" and item.get("properties") == "cover-image", item.attrib
    check_epub(write(folder, "covered.epub", data), entries, have_epubcheck)

    outside = write(folder, "outside.png", png)
    # A text file named as an image is no cover; one that an earlier build stored is not exported either.
    refused_upload = subprocess.run([BINARY, "call", "upload_book_cover", json.dumps(
        {"projectId": project, "bookId": book_id, "sourcePath": write(upload, "notes.png", b"just some text\n")})],
        env=env, capture_output=True, text=True)
    assert refused_upload.returncode == 1 and "The file is not a .png image." in refused_upload.stdout, refused_upload
    text_cover = call(env, "get_book_cover_path", {"projectId": project, "bookId": book_id})
    with open(text_cover, "wb") as stored:
        stored.write(b"just some text\n")
    for refused in (outside, text_cover, "/etc/hostname"):
        names, _ = check_structure(epub_bytes(env, book("Covered"), settings(), refused))
        assert not any(name.startswith("OEBPS/cover.") for name in names), (refused, names)


def preview_checks(env, have_engine):
    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", line)
        assert address, line
        base, token = address.group(1), address.group(2)

        def invoke(command, args):
            request = urllib.request.Request(base + "/ipc/invoke", method="POST",
                                             data=json.dumps({"cmd": command, "args": args, "client": "page"}).encode(),
                                             headers={"Content-Type": "application/json", "X-Pagora-Token": token})
            with urllib.request.urlopen(request, timeout=120) as reply:
                return reply.read().decode()

        missing = {"ok": False, "value": {"type": "invalid", "message": "Invalid project: No preview content set"}}
        asked = {"settings": settings(), "requestId": 7}
        assert json.loads(invoke("generate_preview", asked)) == missing
        assert json.loads(invoke("set_preview_content", {"content": book()})) == {"ok": True, "value": None}
        if have_engine:
            text = invoke("generate_preview", asked)
            value = text[text.index('"value":') + len('"value":'):]
            assert value.startswith('{"svgs":['), value[:40]
            assert re.search(r'\],"totalPages":\d+,"requestId":7,"uncoveredCharacters":\[\]\}\}$', value), value[-80:]
            pages = json.loads(text)["value"]
            assert 1 <= pages["totalPages"] <= 8 and len(pages["svgs"]) == pages["totalPages"], pages["totalPages"]
            for svg in pages["svgs"]:
                root = ElementTree.fromstring(svg)
                assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
            print(f"preview: {pages['totalPages']} pages")
        else:
            print("preview: the typesetting engine is not built (scripts/setup.d/30-typst); its pages are not checked")
        assert json.loads(invoke("clear_preview_content", {})) == {"ok": True, "value": None}
        assert json.loads(invoke("generate_preview", asked)) == missing
    finally:
        server.terminate()
        server.wait(10)


def main():
    data_dir = tempfile.mkdtemp(prefix="pagora-export-cli-")
    env = dict(os.environ, PAGORA_DATA_DIR=data_dir)
    folder = os.path.join(data_dir, "out")
    os.makedirs(folder)
    have_epubcheck = shutil.which("java") is not None and os.path.isfile(os.path.join(EPUBCHECK, "epubcheck-5.1.0.jar"))
    if not have_epubcheck:
        print("EPUBCheck is not set up (scripts/setup.d/40-epubcheck); every entry is read with an XML parser instead")
    try:
        epub_checks(env, folder, have_epubcheck)
        cover_checks(env, folder, have_epubcheck)
        noncharacter_checks(env, folder, have_epubcheck)
        preview_checks(env, os.access(TYPST, os.X_OK))
        print("export through the command line: passed" + (" (EPUBCheck clean)" if have_epubcheck else ""))
    finally:
        shutil.rmtree(data_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
