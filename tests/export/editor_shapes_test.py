#!/usr/bin/env python3
"""Every shape of text the editor makes typesets, in every preset of the export dialog.

The shapes are generated: emphasis (italic, bold, underline, strike and their nesting) at the start,
end and middle of words in several scripts, next to digits and punctuation, adjacent and empty; line
breaks at the start and end of paragraphs; and every block the editor offers. Each shape is a chapter of
its own, so with drop caps each is also a drop-cap paragraph. `pagora call generate_pdf` must succeed
for every preset with drop caps off and on; pdftotext must hold each word whole, with no markup
character left; pdffonts must list the italic and bold faces. The preview (through `pagora serve`)
typesets the same shapes in every preset, and a 40-chapter novel of about 120,000 words holds them all
among its paragraphs. A chapter of Arabic, Hebrew, Devanagari, Thai, CJK, emoji, Greek and Cyrillic lines
sets no glyph as the missing-glyph box in any preset. The presets are read from the dialog's own table.

usage: editor_shapes_test.py PAGORA_BINARY
"""
import itertools
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.request
import zlib

BINARY = sys.argv[1]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TYPST = os.environ.get("PAGORA_TYPST") or os.path.join(ROOT, ".cache", "typst", "bin", "typst")
PRESETS_SOURCE = os.path.join(ROOT, "ui", "src", "export", "presets.ts")


def presets():
    """(id, settings) of each preset, from the interface's table of plain `key: value,` lines."""
    text = open(PRESETS_SOURCE, encoding="utf-8").read()
    found = []
    for match in re.finditer(r"id: '([^']+)',.*?settings: \{(.*?)\n    \}", text, re.S):
        settings = {}
        for key, value in re.findall(r"^\s+(\w+): (.+?),$", match.group(2), re.M):
            settings[key] = json.loads(value.replace("'", '"'))
        found.append((match.group(1), settings))
    assert len(found) == 8 and all(len(s) == 26 for _, s in found), [(i, len(s)) for i, s in found]
    return found


# Words as they must come out of the PDF, each made of pieces that the tags split.
WORDS = [("un", "likely"), ("Titanic", "s"), ("bold", "ness"), ("Haus", "tür"), ("Москв", "ы"), ("λόγ", "ος"),
         ("18", "13"), ("un", "believ", "able"), ("ו", "תודה"), ("京都", "の紅葉")]
TAGS = ["em", "i", "strong", "b", "u", "s", ("strong", "em"), ("em", "strong"), ("b", "i", "u")]


def wrap(tags, text):
    tags = (tags,) if isinstance(tags, str) else tags
    return "".join(f"<{t}>" for t in tags) + text + "".join(f"</{t}>" for t in reversed(tags))


def inline_shapes():
    """(name, paragraph html, words the PDF must hold)."""
    shapes = []
    for word, tags in itertools.product(WORDS, TAGS):
        whole = "".join(word)
        for index in range(len(word)):
            pieces = [wrap(tags, piece) if at == index else piece for at, piece in enumerate(word)]
            shapes.append((f"{whole} {tags} {index}", "".join(pieces), [whole]))
    shapes += [
        ("adjacent runs", "<em>very</em><em>tired</em> and <strong>so</strong><em>slow</em>", ["verytired", "soslow"]),
        ("empty runs", "a<em></em>b <strong></strong> c<u></u>", ["ab"]),
        ("punctuation after", "<em>x</em>(y) <em>z</em>.w <em>q</em>[r] <em>s</em>: <em>t</em>.", ["x(y)", "z.w", "q[r]"]),
        ("punctuation inside", "<em>\"Quoted,\"</em> she said. (<strong>aside</strong>) <em>-dash</em> <b>= sign</b>",
         ["she", "aside", "-dash", "= sign"]),
        ("markers at a run's start", "<em>- not a list</em> <strong>1. not a number</strong> <i>+ plus</i>",
         ["- not a list", "1. not a number", "+ plus"]),
        ("markup characters", "<em>#hash $cash *star* _under_ `tick` @at ~tilde \\back</em>",
         ["#hash", "$cash", "`tick`", "@at", "~tilde", "\\back"]),
        ("entities", "Caf&eacute; &euro;5 &Omega; &frac12; &hellip; &amp;&lt;&gt; &#x2019;t", ["Café", "€5", "Ω", "½"]),
        ("break at the start", "<br>After a break", ["After a break"]),
        ("break at the end", "My dear Lizzy,<br>", ["My dear Lizzy,"]),
        ("break at the end of a run", "<em>Dear sir,<br></em>", ["Dear sir,"]),
        ("breaks in the middle", "One<br>Two<br/>Three<br />Four", ["One", "Two", "Three", "Four"]),
        ("quotes", "\"I came,\" he said, \"and 'saw'.\" It's theirs.", ["came,", "he said,", "It"]),
    ]
    return shapes


# Whole scene documents with the blocks the editor makes; the words each must show.
BLOCK_SHAPES = [
    ("headings", "<h1>Top Heading</h1><p>Under the top.</p><h2>A Subheading</h2><p>After the subheading.</p>"
                 "<h3>Small <em>Head</em>ing</h3><p>Last.</p>",
     ["Top Heading", "A Subheading", "After the subheading.", "Small Heading"]),
    ("heading first", "<h2>Opening Line</h2><p>The paragraph.</p>", ["Opening Line", "paragraph."]),
    ("code block", "<p>Before.</p><pre><code>let x = 1;\n  if (x &lt; 2) { *y* }\n</code></pre><p>After.</p>",
     ["let x = 1;", "if (x < 2) { *y* }", "After."]),
    ("lists", "<ul><li><p>First <em>item</em></p></li><li><p>Second</p></li></ul>"
              "<ol><li><p>Numbered</p></li></ol><p>Then.</p>", ["First item", "Second", "Numbered"]),
    ("list first", "<ol><li><p>Only item</p></li></ol>", ["Only item"]),
    ("block quote", "<blockquote><p>Quoted <strong>words</strong></p></blockquote><p>Reply.</p>",
     ["Quoted words", "Reply."]),
    ("quote first", "<blockquote><p>Opening quote</p><p>Second</p></blockquote>", ["Opening quote"]),
    ("aligned and ruled", "<p style=\"text-align: center\">Centred</p><hr><p style=\"text-align: right\">Right</p>",
     ["entred", "Right"]),
    ("marks", "<p><u>under</u>lined and <s>struck</s> through, <code>code</code></p>",
     ["nderlined", "struck through", "code"]),
    ("marked spans", "<p><span data-ai-authored=\"true\">Made</span> and <span data-note-id=\"n1\">noted</span>.</p>",
     ["and noted."]),
]


def shapes_book():
    chapters = []
    expected = []
    for index, (name, html, words) in enumerate(inline_shapes()):
        chapters.append({"name": f"S{index}", "chapter_type": "regular",
                         "scenes": [{"name": name, "html": f"<p>{html}</p><p>{html}</p><p>Then {html} again.</p>",
                                     "scene_type": "none"}]})
        expected += words
    for name, html, words in BLOCK_SHAPES:
        chapters.append({"name": name.title(), "chapter_type": "regular",
                         "scenes": [{"name": name, "html": html, "scene_type": "none"}]})
        expected += words
    return {"book_name": "Shapes", "chapters": chapters}, expected


def novel_with_shapes():
    """A 40-chapter novel of about 120,000 words with the shapes among its paragraphs."""
    sentence = "The rain had kept them indoors for most of the week, and the house smelled of wet wool. "
    prose = "<p>" + sentence * 11 + "</p>"
    shapes = [f"<p>Then {html} again.</p>" for _, html, _ in inline_shapes()] + [html for _, html, _ in BLOCK_SHAPES]
    chapters = []
    for number in range(40):
        scenes = []
        for scene_number in range(3):
            at = (number * 3 + scene_number) * 2
            mixed = "".join(shapes[at:at + 2])
            scenes.append({"name": f"Scene {scene_number + 1}", "html": prose * 3 + mixed + prose * 3, "scene_type": "none"})
        chapters.append({"name": f"Chapter {number + 1}", "chapter_type": "regular", "scenes": scenes})
    return {"book_name": "The Wet Week", "chapters": chapters}


SCRIPT_LINES = ["\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                "\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e", "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e0a\u0e32\u0e27\u0e42\u0e25\u0e01",
                "\u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4", "\U0001F600 \U0001F9FF \u2764\ufe0f", "\u03bb\u03cc\u03b3\u03bf\u03c2 \u041c\u043e\u0441\u043a\u0432\u0430"]


def missing_glyphs(pdf):
    """How many glyphs the PDF sets as the missing-glyph box: code 0 in a composite font's text."""
    composite = {number for number, body in re.findall(rb"(\d+) 0 obj\s*<<(.*?)>>\s*endobj", pdf, re.S)
                 if b"/Subtype/Type0" in body}
    names = {}
    for fonts in re.findall(rb"/Font<<(.*?)>>", pdf, re.S):
        for name, number in re.findall(rb"/(\w+) (\d+) 0 R", fonts):
            names[name] = number in composite
    boxes = 0
    for stream in re.findall(rb"stream\r?\n(.*?)\r?\nendstream", pdf, re.S):
        try:
            content = zlib.decompress(stream)
        except zlib.error:
            continue
        current = False
        for font, text in re.findall(rb"/(\w+) [\d.]+ Tf|\(((?:\\.|[^\\)])*)\)", content, re.S):
            if font:
                current = names.get(font, False)
                continue
            if not current:
                continue
            raw = re.sub(rb"\\([0-7]{1,3}|.)", lambda m: bytes([int(m.group(1), 8)]) if m.group(1)[:1].isdigit()
                         else {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}.get(m.group(1), m.group(1)),
                         text, flags=re.S)
            boxes += sum(1 for at in range(0, len(raw) - 1, 2) if raw[at:at + 2] == b"\0\0")
    return boxes


def check_scripts(env, data_dir, presets_found):
    """Every script prints in every preset: no glyph is the missing-glyph box and nothing is named uncovered."""
    html = "".join(f"<p>Line {line} end</p>" for line in SCRIPT_LINES)
    content = {"book_name": "Scripts", "chapters": [
        {"name": "Far", "chapter_type": "regular", "scenes": [{"name": "Lines", "html": html, "scene_type": "none"}]}]}
    for preset, settings in presets_found:
        answer = call(env, "generate_pdf", {"content": content, "settings": settings})
        assert answer["uncoveredCharacters"] == [], (preset, answer["uncoveredCharacters"])
        assert missing_glyphs(bytes(answer["pdf"])) == 0, preset
    # The check sees the box where no face has the character.
    content["chapters"][0]["scenes"][0]["html"] = "<p>A sign \ue001 here</p>"
    answer = call(env, "generate_pdf", {"content": content, "settings": presets_found[0][1]})
    assert answer["uncoveredCharacters"] == [{"chapter": "Far", "characters": "U+E001 '\ue001'"}], answer["uncoveredCharacters"]
    assert missing_glyphs(bytes(answer["pdf"])) == 1
    print("Arabic, Hebrew, Devanagari, Thai, CJK, emoji, Greek and Cyrillic print without a box in every preset")


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, "-"], env=env, input=json.dumps(args), capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError(f"{command} failed: {out.stdout[:2000]} {out.stderr[:2000]}")
    return json.loads(out.stdout)


def tool(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def squeeze(text):
    """The text with each run of white space as one space and soft hyphens with their line ends gone."""
    return re.sub(r"\s+", " ", re.sub("\u00ad\\s*", "", text))


def check_pdf(path, settings, expected, label):
    text = squeeze(tool("pdftotext", path, "-"))
    missing = [word for word in expected if word not in text]
    assert not missing, (label, missing[:20])
    # The scene text has no markup character left over: the only asterisks are the code block's.
    body = text.replace("{ *y* }", "").replace("*star*", "").replace("_under_", "")
    assert "_" not in body and "*" not in body, (label, re.findall(r".{20}[_*].{20}", body)[:5])
    fonts = tool("pdffonts", path)
    family = settings["fontFamily"].replace(" ", "")
    for style in ("Italic", "Bold"):
        assert re.search(rf"{family}-\w*{style}", fonts), (label, style, fonts)
    # Closing quotation marks stay closing ones, also in a drop-cap paragraph.
    assert "came,\u201d he said" in text and "came,\u201c" not in text, (label, re.findall(".{10}came.{20}", text))
    # A heading inside a scene stands on a line of its own.
    lines = [line.strip() for line in tool("pdftotext", path, "-").splitlines()]
    at = lines.index("A Subheading")
    assert lines[at + 1] in ("", "After the subheading."), (label, lines[at:at + 3])


def serve(env):
    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", line)
    assert address, line
    base, token = address.group(1), address.group(2)

    def invoke(command, args):
        request = urllib.request.Request(base + "/ipc/invoke", method="POST",
                                         data=json.dumps({"cmd": command, "args": args, "client": "page"}).encode(),
                                         headers={"Content-Type": "application/json", "X-Pagora-Token": token})
        with urllib.request.urlopen(request, timeout=300) as reply:
            return json.loads(reply.read().decode())

    return server, invoke


def preview_book():
    """Every inline shape in the first chapter's scenes and every block in the second's, within the extract."""
    inline = "".join(f"<p>{html}</p>" for _, html, _ in inline_shapes())
    blocks = "".join(html for _, html, _ in BLOCK_SHAPES)
    return {"book_name": "Shapes", "chapters": [
        {"name": "Inline", "chapter_type": "regular", "scenes": [{"name": "All", "html": inline, "scene_type": "none"}]},
        {"name": "Blocks", "chapter_type": "regular", "scenes": [{"name": "All", "html": blocks, "scene_type": "none"}]}]}


def main():
    if not os.access(TYPST, os.X_OK):
        print("the typesetting engine is not built (scripts/setup.d/30-typst); nothing to check")
        return
    data_dir = tempfile.mkdtemp(prefix="pagora-shapes-")
    env = dict(os.environ, PAGORA_DATA_DIR=data_dir)
    content, expected = shapes_book()
    server, invoke = serve(env)
    try:
        check_scripts(env, data_dir, presets())
        novel = novel_with_shapes()
        answer = call(env, "generate_pdf", {"content": novel, "settings": dict(presets()[0][1], dropCaps=True)})
        path = os.path.join(data_dir, "novel.pdf")
        with open(path, "wb") as out:
            out.write(bytes(answer["pdf"]))
        words = len(squeeze(tool("pdftotext", path, "-")).split())
        assert words > 115_000, words
        text = squeeze(tool("pdftotext", path, "-"))
        missing = [word for _, _, found in inline_shapes() for word in found if word not in text]
        assert not missing, missing[:20]
        print(f"a 40-chapter novel of {words} words with the shapes among its paragraphs: typeset")

        assert invoke("set_preview_content", {"content": preview_book()})["ok"]
        for preset, settings in presets():
            for drop_caps in sorted({settings["dropCaps"], True}):
                label = f"{preset}, drop caps {'on' if drop_caps else 'off'}"
                layout = dict(settings, dropCaps=drop_caps, authorName="Ada Writer")
                answer = call(env, "generate_pdf", {"content": content, "settings": layout})
                assert answer["uncoveredCharacters"] == [], (label, answer["uncoveredCharacters"])
                path = os.path.join(data_dir, f"{preset}-{int(drop_caps)}.pdf")
                with open(path, "wb") as out:
                    out.write(bytes(answer["pdf"]))
                check_pdf(path, layout, expected, label)
                reply = invoke("generate_preview", {"settings": layout, "requestId": 1})
                assert reply["ok"], (label, str(reply)[:2000])
                assert reply["value"]["totalPages"] >= 1, label
                print(f"{label}: {len(content['chapters'])} shapes typeset")
    finally:
        server.terminate()
        server.wait(10)
        subprocess.run(["rm", "-rf", data_dir])
    print("every editor shape typesets in every preset: passed")


if __name__ == "__main__":
    main()
