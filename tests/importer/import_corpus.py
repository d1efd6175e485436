#!/usr/bin/env python3
"""The fixture novel made into manuscripts the way authors make them, and imported by `pagora call
parse_manuscript`: plain text (LF, CRLF, byte-order mark, hard-wrapped), Markdown, DOCX from LibreOffice
and Pandoc, RTF from LibreOffice, PDF from LibreOffice and from Chromium's print (its running header and
footer on every page). The novel is set twice: as published, in three volumes whose chapter numbers
restart ("VOLUME II", "CHAPTER I"), and in parts with chapters numbered in words ("Part Two",
"Chapter One", "CHAPTER FIFTY-ONE"), with italic and bold runs, footnotes and "* * * * *" scene breaks.

For every file: the chapters found are the book's, at least 99.9% of the body's words stand in the
scenes in order, no more than a trace of words is added (page furniture is gone), the paragraphs are the
book's, the emphasis runs are kept (count within 2%), every footnote's words are there, and the front
matter is kept.

usage: import_corpus.py PAGORA_BINARY CACHE_FOLDER
The manuscripts are made once into CACHE_FOLDER (a folder of the build) and reused while the generator
and the novel stay the same.
"""
import hashlib, html, json, os, pathlib, re, shutil, subprocess, sys, tempfile, textwrap

HERE = pathlib.Path(__file__).resolve().parent
NOVEL = HERE.parent / "fixtures" / "import" / "pride-and-prejudice.txt"
VOLUMES = (23, 19, 19)  # the chapters of the three volumes of the first edition

UNITS = "one two three four five six seven eight nine".split()
TEENS = "ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen".split()
TENS = "twenty thirty forty fifty sixty seventy eighty ninety".split()


def number_words(n):
    if n < 10:
        return UNITS[n - 1]
    if n < 20:
        return TEENS[n - 10]
    return TENS[n // 10 - 2] + ("" if n % 10 == 0 else "-" + UNITS[n % 10 - 1])


def roman(n):
    out = ""
    for value, letters in ((50, "L"), (40, "XL"), (10, "X"), (9, "IX"), (5, "V"), (4, "IV"), (1, "I")):
        while n >= value:
            out += letters
            n -= value
    return out


def value_of(number):
    """The value of a heading's number as written: digits, a Roman numeral or words."""
    if number.isdigit():
        return int(number)
    if re.fullmatch(r"[IVXLC]+", number):
        total, last = 0, 0
        for letter in reversed(number):
            value = {"I": 1, "V": 5, "X": 10, "L": 50, "C": 100}[letter]
            total = total - value if value < last else total + value
            last = max(last, value)
        return total
    words = re.split(r"[\s-]+", number.lower())
    total = 0
    for word in words:
        if word in UNITS:
            total += UNITS.index(word) + 1
        elif word in TEENS:
            total += TEENS.index(word) + 10
        elif word in TENS:
            total += (TENS.index(word) + 2) * 10
        else:
            return None
    return total


# --- the book -------------------------------------------------------------------------

class Run:
    def __init__(self, text, style=""):
        self.text, self.style = text, style  # style: "", "i" or "b"


class Paragraph:
    def __init__(self, runs, note=None, brk=False):
        self.runs, self.note, self.brk = runs, note, brk


def parse_runs(text):
    runs = []
    for index, piece in enumerate(re.split(r"_([^_]+)_", text)):
        if piece:
            runs.append(Run(piece, "i" if index % 2 else ""))
    return runs


def load_book(words=None):
    """The novel's front matter and chapters; with `words`, its chapters repeated until it has that many."""
    text = NOVEL.read_text(encoding="utf-8")
    blocks = [" ".join(line.strip() for line in block.splitlines() if line.strip())
              for block in re.split(r"\n\s*\n", text)]
    blocks = [block for block in blocks if block]
    front, chapters = [], []
    for block in blocks:
        if re.fullmatch(r"Chapter \d+", block):
            chapters.append([])
        elif chapters:
            chapters[-1].append(block)
        else:
            front.append(block)
    if words:
        original, total = list(chapters), sum(len(block.split()) for chapter in chapters for block in chapter)
        while total < words:
            chapter = original[len(chapters) % len(original)]
            chapters.append(chapter)
            total += sum(len(block.split()) for block in chapter)
    book = []
    note_number = 0
    for number, paragraphs in enumerate(chapters, 1):
        body = []
        for index, block in enumerate(paragraphs):
            if re.fullmatch(r"\*(?: \*)+", block):  # the novel's own breaks
                body.append(Paragraph([], brk=True))
                continue
            runs = parse_runs(block)
            # A bold phrase now and then: the paragraph's first two words, when they are words.
            if index % 23 == 5 and runs and runs[0].style == "":
                words = runs[0].text.split(" ")
                if len(words) > 3 and words[0][:1].isalpha() and words[1][-1:].isalpha():
                    runs[0:1] = [Run(" ".join(words[:2]), "b"), Run(" " + " ".join(words[2:]))]
            note = None
            if index == 2 and number % 9 == 1:
                note_number += 1
                note = f"Footnote {note_number}: the assemblies of the county met monthly in the upper room of the inn at Meryton."
            body.append(Paragraph(runs, note))
            if number % 5 == 0 and index == len(paragraphs) // 2:
                body.append(Paragraph([], brk=True))
        book.append(body)
    return front, book


def volumes_of(chapters):
    if chapters == sum(VOLUMES):
        return VOLUMES
    third = chapters // 3
    return (chapters - 2 * third, third, third)


def layout(kind, chapters=sum(VOLUMES)):
    """The division and chapter headings in reading order: ("division", text) or ("chapter", text, index)."""
    out = []
    index = 0
    if kind == "volumes":
        for volume, count in enumerate(volumes_of(chapters), 1):
            out.append(("division", f"VOLUME {roman(volume)}"))
            for chapter in range(1, count + 1):
                out.append(("chapter", f"CHAPTER {roman(chapter)}", index))
                index += 1
    else:
        for part, count in enumerate(volumes_of(chapters), 1):
            out.append(("division", f"Part {number_words(part).title()}"))
            for _ in range(count):
                index += 1
                words = number_words(index)
                out.append(("chapter", f"CHAPTER {words.upper()}" if index > 50 else f"Chapter {words.title()}", index - 1))
    return out


# --- writers --------------------------------------------------------------------------

def plain_runs(paragraph, italic="_{}_", bold="{}"):
    return "".join(italic.format(run.text) if run.style == "i" else bold.format(run.text) if run.style == "b" else run.text
                   for run in paragraph.runs)


def write_text(front, book, kind, wrap=False, markdown=False, pandoc=False):
    lines = []
    notes = []
    if markdown:
        lines += ["# Pride and Prejudice", "", "By Jane Austen", ""]
    else:
        lines += [front[0], "", front[1], ""]
    for entry in layout(kind, len(book)):
        if entry[0] == "division":
            lines += ["", ("# " if markdown else "") + entry[1], ""]
            continue
        lines += ["", ("## " if markdown else "") + entry[1], ""]
        for paragraph in book[entry[2]]:
            if paragraph.brk:
                lines += ["\\* \\* \\* \\* \\*" if pandoc else "* * * * *", ""]
                continue
            text = plain_runs(paragraph, "*{}*", "**{}**") if markdown else plain_runs(paragraph)
            if paragraph.note:
                if pandoc:
                    notes.append(paragraph.note)
                    text += f"[^{len(notes)}]"
                else:
                    text += f" [{paragraph.note}]"
            lines += (textwrap.wrap(text, 70, break_long_words=False, break_on_hyphens=False) if wrap else [text]) + [""]
    for number, note in enumerate(notes, 1):
        lines += [f"[^{number}]: {note}", ""]
    return "\n".join(lines) + "\n"


FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Standard" style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0.3cm" fo:text-align="justify"/>
  <style:text-properties fo:font-size="11pt"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="20pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="1cm" fo:margin-bottom="0.6cm" fo:break-before="page" fo:text-align="center"/>
  <style:text-properties fo:font-size="18pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph"
  style:parent-style-name="Standard" style:default-outline-level="2">
  <style:paragraph-properties fo:margin-top="0.8cm" fo:margin-bottom="0.5cm" fo:break-before="page"/>
  <style:text-properties fo:font-size="14pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0cm"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="T1" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="14.8cm" fo:page-height="21cm" fo:margin-top="1.8cm"
   fo:margin-bottom="1.2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:footer-style><style:header-footer-properties fo:min-height="0.8cm" fo:margin-top="0.4cm"/></style:footer-style>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:footer><text:p text:style-name="Footer"><text:page-number text:select-page="current"/></text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
"""


def write_fodt(front, book, kind):
    body = [f'<text:p text:style-name="Title">Pride and Prejudice</text:p>',
            f'<text:p text:style-name="Standard">By Jane Austen</text:p>']
    note_id = 0
    for entry in layout(kind, len(book)):
        if entry[0] == "division":
            body.append(f'<text:h text:style-name="Heading_20_1" text:outline-level="1">{html.escape(entry[1])}</text:h>')
            continue
        body.append(f'<text:h text:style-name="Heading_20_2" text:outline-level="2">{html.escape(entry[1])}</text:h>')
        for paragraph in book[entry[2]]:
            if paragraph.brk:
                body.append('<text:p text:style-name="Break">* * * * *</text:p>')
                continue
            runs = "".join(f'<text:span text:style-name="T{1 if run.style == "i" else 2}">{html.escape(run.text, False)}</text:span>'
                           if run.style else html.escape(run.text, False) for run in paragraph.runs)
            if paragraph.note:
                note_id += 1
                runs += (f'<text:note text:id="ftn{note_id}" text:note-class="footnote"><text:note-citation>{note_id}'
                         f'</text:note-citation><text:note-body><text:p>{html.escape(paragraph.note, False)}</text:p>'
                         '</text:note-body></text:note>')
            body.append(f'<text:p text:style-name="Standard">{runs}</text:p>')
    return FODT_HEAD + "\n".join(body) + "\n</office:text></office:body></office:document>\n"


def write_html(front, book, kind):
    parts = ['<!doctype html><html><head><meta charset="utf-8"><title>Pride and Prejudice</title>',
             '<style>body{font-family:serif;font-size:12pt;max-width:40em} h1,h2{break-before:page}'
             '.break{text-align:center}</style></head><body>',
             '<p>PRIDE AND PREJUDICE</p>',
             '<p>By Jane Austen</p>']
    for entry in layout(kind, len(book)):
        if entry[0] == "division":
            parts.append(f"<h1>{html.escape(entry[1])}</h1>")
            continue
        parts.append(f"<h2>{html.escape(entry[1])}</h2>")
        for paragraph in book[entry[2]]:
            if paragraph.brk:
                parts.append('<p class="break">* * * * *</p>')
                continue
            text = "".join(f"<em>{html.escape(run.text)}</em>" if run.style == "i" else
                           f"<strong>{html.escape(run.text)}</strong>" if run.style == "b" else html.escape(run.text)
                           for run in paragraph.runs)
            if paragraph.note:
                text += f" [{html.escape(paragraph.note)}]"
            parts.append(f"<p>{text}</p>")
    return "\n".join(parts) + "</body></html>\n"


def soffice(source, target, folder):
    profile = folder / "lo-profile"
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{profile}", "--convert-to", target,
                    "--outdir", str(folder), str(source)], check=True, capture_output=True, timeout=900)


GENERATION = 2  # raised whenever the manuscripts made change

CORPUS = {
    "volumes": ["lf.txt", "lo.docx", "lo.rtf", "pandoc.docx"],
    "words": ["lf.txt", "crlf.txt", "bom.txt", "wrapped.txt", "novel.md", "lo.docx", "pandoc.docx", "lo.rtf",
              "lo.pdf", "chromium.pdf"],
}


def make_manuscripts(cache, plan=CORPUS, words=None):
    """The manuscripts by name, made into `cache` unless already there."""
    digest = hashlib.sha256(NOVEL.read_bytes() + repr((GENERATION, plan, words)).encode()).hexdigest()[:16]
    folder = pathlib.Path(cache).resolve() / digest
    done = folder / "done"
    names = {}
    front, book = load_book(words)
    for kind, files in plan.items():
        for name in files:
            names[f"{kind}-{name}"] = folder / f"{kind}-{name}"
    if done.exists():
        return names, front, book
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for kind, files in plan.items():
        text = write_text(front, book, kind)
        (folder / f"{kind}-lf.txt").write_text(text, encoding="utf-8")
        (folder / f"{kind}-crlf.txt").write_bytes(text.replace("\n", "\r\n").encode())
        (folder / f"{kind}-bom.txt").write_bytes(b"\xef\xbb\xbf" + text.encode())
        (folder / f"{kind}-wrapped.txt").write_text(write_text(front, book, kind, wrap=True), encoding="utf-8")
        (folder / f"{kind}-novel.md").write_text(write_text(front, book, kind, markdown=True), encoding="utf-8")
        pandoc_md = folder / f"{kind}-pandoc.md"
        pandoc_md.write_text(write_text(front, book, kind, markdown=True, pandoc=True), encoding="utf-8")
        subprocess.run(["pandoc", "-f", "markdown", str(pandoc_md), "-o", str(folder / f"{kind}-pandoc.docx")],
                       check=True, timeout=600)
        fodt = folder / f"{kind}-lo.fodt"
        fodt.write_text(write_fodt(front, book, kind), encoding="utf-8")
        for suffix, target in (("docx", "docx:MS Word 2007 XML"), ("rtf", "rtf:Rich Text Format"),
                               ("pdf", "pdf:writer_pdf_Export")):
            if f"lo.{suffix}" in files:
                soffice(fodt, target, folder)
        if "chromium.pdf" in files:
            page = folder / f"{kind}-novel.html"
            page.write_text(write_html(front, book, kind), encoding="utf-8")
            with tempfile.TemporaryDirectory() as profile:
                subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
                                f"--print-to-pdf={folder / f'{kind}-chromium.pdf'}", page.as_uri()],
                               check=True, capture_output=True, timeout=900)
    done.write_text("")
    return names, front, book


# --- checks ---------------------------------------------------------------------------

WORD = re.compile(r"[A-Za-z0-9]+(?:'[A-Za-z]+)*")


def words_of(text):
    return [word.lower() for word in WORD.findall(text.replace("\u2019", "'").replace("\u2018", "'"))]


def unmarked(text):
    return re.sub(r"\{\{/?[bi]\}\}", "", text)


def in_order(source, found):
    """How many source words appear in `found` in the same order: each is looked for a little ahead of
    the last one matched; further ahead only where the two words after it follow it there too, so a
    common word cannot pull the match astray."""
    matched, at = 0, 0
    for index, word in enumerate(source):
        after = source[index + 1:index + 3]
        near = None
        for ahead in range(at, min(at + 400, len(found))):
            if found[ahead] != word:
                continue
            if found[ahead + 1:ahead + 1 + len(after)] == after:
                near = ahead
                break
            if near is None and ahead - at < 20:
                near = ahead
        if near is not None:
            matched += 1
            at = near + 1
    return matched


def without_notes(found, note_words):
    """The words without each note's words (and a note number before them); whether each was there."""
    present = []
    for words in note_words:
        size = len(words)
        spot = next((index for index in range(len(found) - size + 1) if found[index:index + size] == words), None)
        present.append(spot is not None)
        if spot is not None:
            start = spot - 1 if spot > 0 and found[spot - 1].isdigit() else spot
            del found[start:spot + size]
    return found, present


def parse(binary, path, home):
    done = subprocess.run([binary, "call", "parse_manuscript", json.dumps({"filePath": str(path)})],
                          capture_output=True, text=True, env=dict(os.environ, PAGORA_DATA_DIR=home), timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"parse_manuscript failed: {done.stdout} {done.stderr[-400:]}")
    return json.loads(done.stdout)


def check(name, result, front, book, kind):
    failures = []
    chapters = [entry for entry in layout(kind, len(book)) if entry[0] == "chapter"]
    divisions = [entry[1] for entry in layout(kind, len(book)) if entry[0] == "division"]
    titles = [chapter["title"] for chapter in result["chapters"]]
    found = [title for title in titles if not re.match(r"(?i)(part|volume)\s", title)]
    numbers = [value_of(re.sub(r"^Chapter\s+", "", title)) for title in found]
    expected_numbers = [value_of(entry[1].split(" ", 1)[1]) for entry in chapters]
    if numbers != expected_numbers:
        failures.append(f"chapters {len(found)} (want {len(chapters)}): {found[:3]} … {found[-3:]}")
    division_titles = [title for title in titles if re.match(r"(?i)(part|volume)\s", title)]
    if [title.lower() for title in division_titles] != [title.lower() for title in divisions]:
        failures.append(f"divisions {division_titles} (want {divisions})")

    scenes_text = "\n\n".join(scene["content"] for chapter in result["chapters"] for scene in chapter["scenes"])
    italic_text = "txt" in name
    source_words, emphasis, paragraphs, note_words = [], 0, 0, []
    for chapter in book:
        for paragraph in chapter:
            if paragraph.brk:
                continue
            paragraphs += 1
            source_words += words_of("".join(run.text for run in paragraph.runs))
            emphasis += sum(1 for run in paragraph.runs if run.style == "i" or (run.style == "b" and not italic_text))
            if paragraph.note:
                note_words.append(words_of(paragraph.note))
    found_words, notes_present = without_notes(words_of(unmarked(scenes_text).replace("_", " ")), note_words)
    if not all(notes_present):
        failures.append(f"footnotes missing: {notes_present}")
    matched = in_order(source_words, found_words)
    share = matched / len(source_words)
    if share < 0.999:
        failures.append(f"body words in order {share:.4%}")
    extra = len(found_words) - matched
    if extra > 0.002 * len(source_words) + len(note_words):  # a note's number where it is cited
        failures.append(f"{extra} words more than the book (page furniture?)")
    runs = len(re.findall(r"\{\{[bi]\}\}", scenes_text)) + len(re.findall(r"(?<![A-Za-z0-9_])_[^_\n]+?_(?![A-Za-z0-9_])", scenes_text))
    # The PDF extractor names one font per word box, so a word whose first glyph is a roman quote
    # ("“You”" with "You" in italics) reads as roman: PDFs keep within 5%.
    if abs(runs - emphasis) > (0.05 if name.endswith(".pdf") else 0.02) * emphasis:
        failures.append(f"emphasis runs {runs} (want {emphasis})")
    blocks = len([block for block in re.split(r"\n\s*\n", scenes_text) if block.strip()])
    if abs(blocks - paragraphs) > 0.02 * paragraphs:
        failures.append(f"paragraphs {blocks} (want {paragraphs})")
    if "by jane austen" not in " ".join(words_of(result["front_matter"])):
        failures.append(f"front matter {result['front_matter'][:80]!r}")
    if ".md" in name and result["title"] != "Pride and Prejudice":
        failures.append(f"title {result['title']!r}")
    breaks = sum(1 for chapter in result["chapters"] if len(chapter["scenes"]) > 1)
    if breaks != sum(1 for chapter in book if any(p.brk for p in chapter)):
        failures.append(f"{breaks} chapters with scene breaks")
    summary = (f"{name:26} chapters {len(found):3}  words in order {share:8.4%}  extra {extra:4}  emphasis {runs}/{emphasis}"
               f"  paragraphs {blocks}/{paragraphs}")
    return summary, failures


def main():
    binary, cache = sys.argv[1], pathlib.Path(sys.argv[2])
    names, front, book = make_manuscripts(cache)
    failed = False
    with tempfile.TemporaryDirectory() as home:
        for name, path in names.items():
            kind = name.split("-", 1)[0]
            summary, failures = check(name, parse(binary, path, home), front, book, kind)
            print(summary)
            for failure in failures:
                print(f"  FAIL {failure}")
            failed = failed or bool(failures)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
