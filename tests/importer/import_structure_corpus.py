#!/usr/bin/env python3
"""Books divided the ways authors divide them, made by the programs authors use and imported by `pagora call
parse_manuscript`: a prologue, two chapters and an epilogue after a preface (text, Markdown, LibreOffice's
DOCX and PDF, Chromium's PDF); chapters headed by bare numbers and Roman numerals (text, LibreOffice and
groff PDFs); paragraphs that begin like headings; a groff book with indented, justified and hyphenated
paragraphs whose chapters start on new pages; Pandoc Markdown footnotes and escaped breaks; DOCX headings
of two levels; rules drawn as scene breaks (Pandoc, LibreOffice); French, German and Japanese chapter
headings (Japanese also as a Chromium PDF); UTF-16 and Windows-1252 text; and files that would make
unbounded text or chapters.

The body text is the fixture novel's (public domain), with passages of another public-domain novel
where a case needs them.

usage: import_structure_corpus.py PAGORA_BINARY CACHE_FOLDER
"""
import hashlib, html, json, os, pathlib, re, shutil, subprocess, sys, tempfile, zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from import_corpus import (FODT_HEAD, NOVEL, check, in_order, load_book, make_manuscripts, roman, soffice,  # noqa: E402
                           unmarked, words_of)

GENERATION = 5  # raised whenever the manuscripts made change

WHALE = [
    "BOOK I. (Folio), CHAPTER I. (Sperm Whale).--This whale, among the English of old vaguely known as the "
    "Trumpa whale, and the Physeter whale, and the Anvil Headed whale, is the present Cachalot of the French, "
    "and the Pottsfich of the Germans, and the Macrocephalus of the Long Words.",
    "Book I. (Folio) holds the largest of the whales, and first of them the one most formidable in aspect.",
    "Chapter II. (Right Whale).--In one respect this is the most venerable of the leviathans, being the one "
    "first regularly hunted by man.",
]

NEKO = ("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いて"
        "いた事だけは記憶している。吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番"
        "獰悪な種族であったそうだ。")

FRENCH = ["Il était une fois un vieux marin qui vivait au bord de la mer.",
          "Chaque matin il regardait les bateaux partir vers le large.",
          "Un soir enfin il décida de partir lui aussi."]
GERMAN = ["Es war einmal ein alter Seemann, der am Meer wohnte.",
          "Jeden Morgen sah er den Schiffen nach, die hinausfuhren.",
          "Eines Abends beschloss er, selbst hinauszufahren."]


def paragraphs(chapter):
    """A chapter of the book as plain paragraphs, without its breaks and notes."""
    return ["".join(run.text for run in paragraph.runs) for paragraph in chapter if not paragraph.brk]


class Doc:
    def __init__(self, front, chapters, subtitles=None, breaks=False):
        self.front, self.chapters = front, chapters  # front: paragraphs; chapters: (heading, paragraphs)
        self.subtitles = subtitles or {}  # chapter index → a second-level heading under its heading
        self.breaks = breaks  # a scene break in the middle of every chapter


def body_of(doc):
    return [paragraph for _, paras in doc.chapters for paragraph in paras]


def halves(paras):
    middle = len(paras) // 2
    return paras[:middle], paras[middle:]


def write_txt(doc, markdown=False, rule="* * *"):
    lines = []
    for index, paragraph in enumerate(doc.front):
        lines += [("# " if markdown and index == 0 else "") + paragraph, ""]
    for index, (heading, paras) in enumerate(doc.chapters):
        lines += ["", ("## " if markdown else "") + heading, ""]
        if index in doc.subtitles:
            lines += [("### " if markdown else "") + doc.subtitles[index], ""]
        if doc.breaks:
            first, second = halves(paras)
            for paragraph in first:
                lines += [paragraph, ""]
            lines += [rule, ""]
            paras = second
        for paragraph in paras:
            lines += [paragraph, ""]
    return "\n".join(lines) + "\n"


RULE_STYLE = """ <style:style style:name="Rule" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:border-bottom="0.5pt solid #000000" fo:padding="0cm"/>
 </style:style>
</office:styles>"""


def write_fodt(doc, rule=False):
    head = FODT_HEAD.replace("</office:styles>", RULE_STYLE) if rule else FODT_HEAD
    body = [f'<text:p text:style-name="Title">{html.escape(doc.front[0])}</text:p>']
    body += [f'<text:p text:style-name="Standard">{html.escape(p)}</text:p>' for p in doc.front[1:]]
    for index, (heading, paras) in enumerate(doc.chapters):
        body.append(f'<text:h text:style-name="Heading_20_1" text:outline-level="1">{html.escape(heading)}</text:h>')
        if index in doc.subtitles:
            body.append('<text:h text:style-name="Heading_20_2" text:outline-level="2">'
                        f'{html.escape(doc.subtitles[index])}</text:h>')
        parts = halves(paras) if doc.breaks else (paras,)
        for number, part in enumerate(parts):
            if number:
                body.append('<text:p text:style-name="Rule"/>' if rule else
                            '<text:p text:style-name="Break">* * *</text:p>')
            body += [f'<text:p text:style-name="Standard">{html.escape(p, False)}</text:p>' for p in part]
    # Heading 2 in the shared styles starts a page; a subtitle stays under its heading.
    head = head.replace('fo:margin-bottom="0.5cm" fo:break-before="page"', 'fo:margin-bottom="0.5cm"')
    return head + "\n".join(body) + "\n</office:text></office:body></office:document>\n"


def write_html(doc, lang="en"):
    # Japanese chapters run on down the page; English ones start a page.
    breaks = "" if lang == "ja" else " h1{break-before:page}"
    parts = [f'<!doctype html><html lang="{lang}"><head><meta charset="utf-8"><title>{html.escape(doc.front[0])}</title>',
             f'<style>body{{font-family:serif;font-size:12pt;max-width:40em}}{breaks}</style></head><body>']
    parts += [f"<p>{html.escape(p)}</p>" for p in doc.front]
    for heading, paras in doc.chapters:
        parts.append(f"<h1>{html.escape(heading)}</h1>")
        parts += [f"<p>{html.escape(p)}</p>" for p in paras]
    return "\n".join(parts) + "</body></html>\n"


def write_groff(doc):
    """ms macros: indented, justified and hyphenated paragraphs; each chapter on a new page under a heading
    set in the body's face, flush left."""
    lines = [".nr PS 11", ".nr VS 13", ".hy 6"]
    for paragraph in doc.front:
        lines += [".LP", "\\&" + paragraph]
    for heading, paras in doc.chapters:
        lines += [".bp", ".LP", "\\&" + heading]
        for paragraph in paras:
            lines += [".PP", "\\&" + paragraph.replace("\\", "\\e")]
    return "\n".join(lines) + "\n"


def chromium_pdf(page, target):
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
                        f"--print-to-pdf={target}", page.as_uri()], check=True, capture_output=True, timeout=900)


TRADE = {  # the "Print Book (Trade)" preset: A5, EB Garamond, justified and hyphenated, a contents list
    "pageWidth": 5.83, "pageHeight": 8.27, "marginTop": 0.8, "marginBottom": 0.7, "marginInside": 0.85,
    "marginOutside": 0.6, "mirrorMargins": True, "fontFamily": "EB Garamond", "fontSize": 11, "lineSpacing": 1.3,
    "firstLineIndent": 0.25, "paragraphStyle": "indented", "chapterAlignment": "center", "chapterStartOn": "right-page",
    "sceneBreakText": "* * *", "sceneBreakSpacing": "normal", "includeTitlePage": True, "authorName": "Jane Austen",
    "pageNumbers": "bottom-center", "includeToc": True, "titlePageAlignment": "center", "hyphenation": True,
    "dropCaps": False, "chapterNumberFormat": "none", "paragraphSpacing": 0, "headingFontFamily": "",
}


def own_pdf(binary, doc, target):
    """The book as this program's own PDF export prints it."""
    content = {"book_name": doc.front[0], "chapters": [
        {"name": heading, "chapter_type": "chapter",
         "scenes": [{"name": "", "html": "".join(f"<p>{html.escape(p, False)}</p>" for p in paras), "scene_type": "none"}]}
        for heading, paras in doc.chapters]}
    with tempfile.TemporaryDirectory() as home:
        done = subprocess.run([binary, "call", "generate_pdf", "-"], input=json.dumps({"content": content, "settings": TRADE}),
                              capture_output=True, text=True, env=dict(os.environ, PAGORA_DATA_DIR=home), timeout=900)
    if done.returncode != 0:
        raise AssertionError(f"generate_pdf failed: {done.stdout[:300]} {done.stderr[-300:]}")
    target.write_bytes(bytes(json.loads(done.stdout)["pdf"]))


def write_notes_docx(path, note_bytes, citations):
    """One note of `note_bytes` letters cited `citations` times, written as a Word package by hand."""
    ns = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    cited = '<w:p><w:r><w:t>Cited here.</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
        package.writestr("word/document.xml", f'<w:document {ns}><w:body>{cited * citations}</w:body></w:document>')
        note = ("note words " * (note_bytes // 11 + 1))[:note_bytes]
        package.writestr("word/footnotes.xml", f'<w:footnotes {ns}><w:footnote w:id="1"><w:p><w:r><w:t>{note}'
                                               '</w:t></w:r></w:p></w:footnote></w:footnotes>')


def docs():
    front, book = load_book()
    chapters = [paragraphs(chapter) for chapter in book]
    title = ["Pride and Prejudice", "By Jane Austen"]
    preface = ["It is a truth the author holds that a preface is read last, if at all, by any reader."]
    four = Doc(title + ["Preface"] + preface, [("Prologue", chapters[0]), ("Chapter 1", chapters[1]),
                                               ("Chapter 2", chapters[2]), ("Epilogue", chapters[3])])
    numbers = Doc(title, [(f"{n}.", chapters[n - 1]) for n in range(1, 25)])
    numerals = Doc(title, [(f"{roman(n)}.", chapters[n - 1]) for n in range(1, 25)])
    bare = Doc(title, [(f"{n}", chapters[n - 1]) for n in range(1, 25)])
    whale = Doc(["Moby Dick", "By Herman Melville"],
                [("Chapter 1", chapters[0][:3] + WHALE + chapters[0][3:]), ("Chapter 2", chapters[1]),
                 ("Chapter 3", chapters[2])])
    groff = Doc(title, [(f"Chapter {n}", chapter) for n, chapter in enumerate(chapters, 1)])
    subtitled = Doc(title, [(f"Chapter {n}", chapters[n - 1]) for n in range(1, 4)],
                    subtitles={0: "The Beginning", 1: "The Ball", 2: "The Letter"})
    broken = Doc(title, [(f"Chapter {n}", chapters[n - 1]) for n in range(1, 4)], breaks=True)
    french = Doc(["Le Marin"], [(f"Chapitre {n}", FRENCH) for n in range(1, 4)])
    german = Doc(["Der Seemann"], [(f"Kapitel {n}", GERMAN) for n in range(1, 4)])
    trade = Doc(["Pride and Prejudice"], [(f"Chapter {n}", chapters[n - 1]) for n in range(1, 31)])
    japanese = Doc(["吾輩は猫である"], [(heading, [NEKO * 3] * 4) for heading in ("第一章", "第二章", "第三章")])
    return {"four": four, "numbers": numbers, "numerals": numerals, "bare": bare, "whale": whale, "groff": groff,
            "subtitled": subtitled, "broken": broken, "trade": trade, "french": french, "german": german, "japanese": japanese}


FILES = {
    "four": ["plain.txt", "plain.md", "lo.docx", "lo.pdf", "chromium.pdf", "utf16.txt"],
    "numbers": ["plain.txt", "lo.pdf", "groff.pdf"],
    "numerals": ["plain.txt", "lo.pdf"],
    "bare": ["plain.txt", "lo.pdf"],
    "whale": ["plain.txt", "lo.docx"],
    "groff": ["groff.pdf"],
    "trade": ["own.pdf"],
    "subtitled": ["lo.docx"],
    "broken": ["pandoc.docx", "rule-lo.docx"],
    "french": ["plain.txt"],
    "german": ["plain.txt"],
    "japanese": ["plain.txt", "chromium.pdf"],
}


def make(binary, cache):
    made = docs()
    digest = hashlib.sha256(NOVEL.read_bytes() + repr((GENERATION, FILES)).encode()).hexdigest()[:16]
    folder = pathlib.Path(cache).resolve() / f"structure-{digest}"
    names = {f"{kind}-{suffix}": folder / f"{kind}-{suffix}" for kind, suffixes in FILES.items() for suffix in suffixes}
    if (folder / "done").exists():
        return made, names, folder
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for kind, suffixes in FILES.items():
        doc = made[kind]
        for suffix in suffixes:
            target = folder / f"{kind}-{suffix}"
            if suffix == "plain.txt":
                target.write_text(write_txt(doc), encoding="utf-8")
            elif suffix == "utf16.txt":
                target.write_bytes(write_txt(doc).encode("utf-16"))
            elif suffix == "plain.md":
                target.write_text(write_txt(doc, markdown=True), encoding="utf-8")
            elif suffix in ("lo.docx", "lo.pdf", "rule-lo.docx"):
                fodt = folder / f"{kind}-{suffix.split('.')[0]}.fodt"
                fodt.write_text(write_fodt(doc, rule=suffix.startswith("rule")), encoding="utf-8")
                filter_name = "docx:MS Word 2007 XML" if suffix.endswith("docx") else "pdf:writer_pdf_Export"
                soffice(fodt, filter_name, folder)
                fodt.with_suffix("." + suffix.split(".")[-1]).rename(target)
            elif suffix == "chromium.pdf":
                page = folder / f"{kind}.html"
                page.write_text(write_html(doc, "ja" if kind == "japanese" else "en"), encoding="utf-8")
                chromium_pdf(page, target)
            elif suffix == "groff.pdf":
                source = folder / f"{kind}.ms"
                source.write_text(write_groff(doc), encoding="utf-8")
                with open(target, "wb") as out:
                    subprocess.run(["groff", "-ms", "-Tpdf", "-Kutf8", str(source)], stdout=out, check=True, timeout=600)
            elif suffix == "own.pdf":
                own_pdf(binary, doc, target)
            elif suffix == "pandoc.docx":
                source = folder / f"{kind}.md"
                source.write_text(write_txt(doc, markdown=True), encoding="utf-8")  # "* * *" is a drawn rule
                subprocess.run(["pandoc", "-f", "markdown", str(source), "-o", str(target)], check=True, timeout=600)
    (folder / "done").write_text("")
    return made, names, folder


def run(binary, path, home):
    done = subprocess.run([binary, "call", "parse_manuscript", json.dumps({"filePath": str(path)})],
                          capture_output=True, text=True, env=dict(os.environ, PAGORA_DATA_DIR=home), timeout=600)
    if done.returncode != 0:
        return None, (done.stdout + done.stderr).strip()
    return json.loads(done.stdout), None


def scenes_text(result):
    return "\n\n".join(scene["content"] for chapter in result["chapters"] for scene in chapter["scenes"])


def expected_titles(kind, doc):
    titles = []
    for heading, _ in doc.chapters:
        bare = re.fullmatch(r"([0-9]+|[IVXLC]+)\.?", heading)
        titles.append(f"Chapter {bare.group(1)}" if bare else heading)
    return titles


def check_structure(name, result, doc, kind):
    failures = []
    titles = [chapter["title"] for chapter in result["chapters"]]
    want = expected_titles(kind, doc)
    if titles != want:
        failures.append(f"chapters {titles[:5]}… ({len(titles)}), want {want[:5]}… ({len(want)})")
    text = scenes_text(result)
    source = words_of(" ".join(body_of(doc)))
    found = words_of(unmarked(text))

    if kind == "japanese":  # no spaces between words: each sentence's characters, as often as the book has it
        book, read = "".join(body_of(doc)), re.sub(r"\s", "", unmarked(text))
        sentences = set(sentence + "。" for sentence in book.split("。") if sentence)
        share = sum(min(book.count(s), read.count(s)) * len(s) for s in sentences) / len(book)
    else:
        share = in_order(source, found) / max(1, len(source))
    exact = name.endswith(".txt") or name.endswith(".md") or name.endswith(".docx")
    least = 1.0 if exact else 0.999
    if name == "japanese-chromium.pdf":
        # Chromium draws CJK text in Type 3 fonts, and its running header still joins the first lines
        # of a page: here the lines' joins are checked, not every sentence.
        least = 0.95
    if share < least:
        failures.append(f"body words in order {share:.4%}")
    long_titles = [title for title in titles if len(title.split()) > 12]
    if long_titles:
        failures.append(f"titles over 12 words: {long_titles}")
    if "#" in text or "[^" in text or "\u00ad" in text:
        failures.append("a reader's marker, a note reference or a soft hyphen in the scenes")
    if kind == "four":
        if "preface" not in result["front_matter"].lower():
            failures.append(f"front matter {result['front_matter'][:80]!r}")
        if name.endswith(".txt") and result["title"] != "Pride and Prejudice":
            failures.append(f"title {result['title']!r}")
    if doc.breaks:
        scenes = [len(chapter["scenes"]) for chapter in result["chapters"]]
        if scenes != [2] * len(doc.chapters):
            failures.append(f"scenes per chapter {scenes}")
    if kind == "subtitled":
        firsts = [chapter["scenes"][0]["title"] for chapter in result["chapters"]]
        if firsts != list(doc.subtitles.values()):
            failures.append(f"first scene titles {firsts}")
    if kind == "japanese" and re.search(r"[\u3040-\u30ff\u4e00-\u9fff。、] +[\u3040-\u30ff\u4e00-\u9fff]", text):
        failures.append("a space between Japanese characters")
    return f"{name:26} chapters {len(titles):3}  words in order {share:8.4%}", failures


def main():
    binary, cache = sys.argv[1], pathlib.Path(sys.argv[2])
    made, names, folder = make(binary, cache)
    failed = False

    def report(summary, failures):
        nonlocal failed
        print(summary)
        for failure in failures:
            print(f"  FAIL {failure}")
        failed = failed or bool(failures)

    with tempfile.TemporaryDirectory() as home:
        for name, path in names.items():
            kind = name.split("-", 1)[0]
            result, error = run(binary, path, home)
            if error:
                report(f"{name:26} refused", [error[:300]])
                continue
            report(*check_structure(name, result, made[kind], kind))

        # Pandoc's own Markdown: notes at their citations, escaped breaks as breaks, the book's figures.
        pandoc_names, front, book = make_manuscripts(cache, {"words": ["pandoc.md"]})
        result, error = run(binary, pandoc_names["words-pandoc.md"], home)
        if error:
            report("words-pandoc.md refused", [error[:300]])
        else:
            summary, failures = check("words-pandoc.md", result, front, book, "words")
            text = scenes_text(result)
            notes = [paragraph.note for chapter in book for paragraph in chapter if paragraph.note]
            missing = [note for note in notes if f"[{note}]" not in unmarked(text)]
            if missing or "[^" in text:
                failures.append(f"{len(missing)} notes not at their citations, or a reference left")
            report(summary, failures)

        scratch = pathlib.Path(home) / "made"
        scratch.mkdir()
        # Windows-1252 is refused with a text the author can act on.
        legacy = scratch / "notepad.txt"
        legacy.write_bytes("Chapter 1\n\nThe caf\u00e9 was \u2018open\u2019.\n".encode("cp1252"))
        result, error = run(binary, legacy, home)
        actionable = error and "notepad.txt" in error and "UTF-8" in error and "Invalid project" not in error
        report(f"{'notepad.txt (cp1252)':26} {error!r:.120}", [] if actionable else [f"refusal {error!r}"])

        # Bounds: a note cited a thousand times, and a Markdown file of heading lines.
        notes = scratch / "notes.docx"
        write_notes_docx(notes, 1 << 20, 1000)
        result, error = run(binary, notes, home)
        bounded = result is not None or (error and "notes at their citations" in error)
        report(f"{'notes.docx (1 MB × 1000)':26} {error!r:.120}", [] if bounded else [f"answer {error!r}"])
        headings = scratch / "headings.md"
        headings.write_text("# H\n" * 7_750_000, encoding="utf-8")
        result, error = run(binary, headings, home)
        refused = error and "chapter headings" in error and "5,000" in error
        report(f"{'headings.md (31 MB)':26} {error!r:.120}", [] if refused else ["not refused"])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
