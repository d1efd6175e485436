#!/usr/bin/env python3
"""Writes the built-in model's reference table: for 200 varied texts, the token ids and the vector
that sentence-transformers on PyTorch gives with the model's own files (max_seq_length 512, the
program's truncation), with the versions of the libraries that made it. Runs itself in the
reference environment (scripts/reference-venv). Usage: make_reference_table.py [OUTPUT]"""

import base64
import json
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
MODEL_DIR = os.path.join(ROOT, "resources", "models", "all-minilm-l6-v2")
DEFAULT_OUTPUT = os.path.join(ROOT, "tests", "fixtures", "builtin_model", "reference_table.jsonl")

PROSE = ("The rain had not stopped for three days, and Mara counted the drops that slid down the window of the "
         "lighthouse while her brother argued with the radio. Somewhere beyond the breakwater a ship's horn "
         "answered, low and uncertain, as if it too had lost its way. She wrote the date in the margin of her "
         "notebook, crossed it out, and wrote it again. ")


def texts():
    out = [
        "", " ", "\t\n", "Hello, world!", "The cat sat on the mat.", "don't", "Don't you dare—I won't.",
        "It's the lighthouse keeper's daughter's notebook.", "[CLS] a literal special token [SEP]",
        "hello[MASK]world", "[mask] lower-case is not special", "[UNK][PAD]",
        "Café crème brûlée à la mode", "Ångström, naïve, façade, coöperate", "Ærøskøbing and Øresund",
        "Straße, Fußgänger, ẞ", "İstanbul ve ıspanak", "ΣΊΣΥΦΟΣ και σοφία", "Ελληνικά: άλφα, βήτα, γάμμα",
        "Tiếng Việt có dấu: Nguyễn Thị Minh Khai", "Москва — столица России.", "Україна, Київ, ґанок",
        "日本語の文章です。", "東京タワーへ行きました", "ガギグゲゴ パピプペポ", "中文文本：我们今天去公园。",
        "繁體中文與简体中文", "한국어 문장입니다. 안녕하세요!", "ภาษาไทยไม่มีช่องว่าง", "हिन्दी में एक वाक्य।",
        "العربية: مرحبا بالعالم", "עברית: שלום עולם", "𠜎𠜱𠝹𠱓 are CJK extension B", "豈 更 車 are compatibility ideographs",
        "Emoji: 😀 😂 🥰 🤖 🎉", "Family: 👨‍👩‍👧‍👦 and flags 🇫🇷🇯🇵", "Skin tones 👍🏽 👋🏿", "Hearts ❤️ ♥ 💔",
        "Control\x00chars\x01in\x07the\x1bmiddle", "Vertical\x0btab\x0cform feed", "C1\x85next line\u2028line sep",
        "Zero\u200bwidth\u200cjoiners\u200d", "Soft\u00adhyphen and \ufeffBOM", "Private use \ue000\uf8ff here",
        "Unassigned \u0378 code point", "Replacement \ufffd char", "Non\u00a0breaking\u2009thin\u3000ideographic spaces",
        "Tabs\tand\nnewlines\r\nmixed", "https://example.com/path?query=1&b=two#frag",
        "Email me at someone.name+tag@example.org", "www.pagora.app/docs/v1.2.3/index.html",
        "3.14159 2,718 1e-10 -42 +7 0x1F 1/3 50% $19.99 €5 ¥1000 £3", "Call 555-0123 on 2026-12-17 at 06:00",
        "Numbers: 1234567890 12345678901234567890", "½ ⅓ ¼ x² H₂O №5 ™ © ®", "Math: ∑ ∫ √ ∞ ≠ ≤ ≥ ± × ÷",
        "ﬁne ﬂow ligatures", "ＦＵＬＬＷＩＤＴＨ ｌｅｔｔｅｒｓ １２３", "ⓒⓘⓡⓒⓛⓔⓓ", "𝐁𝐨𝐥𝐝 𝑖𝑡𝑎𝑙𝑖𝑐",
        "<p>Some <em>HTML</em> markup &amp; entities</p>", "def f(x): return x ** 2  # code",
        "!!!???...,,,;;;:::", "---===+++___***", "«Guillemets» „Anführungszeichen“ ‘quotes’ “curly”",
        "a" * 100, "b" * 101, "supercalifragilisticexpialidocious" * 4, "x" + "\u0301" * 20,
        "Combining: e\u0301 a\u0308 o\u0303 n\u0303", "UPPER CASE SHOUTING", "MiXeD CaSe WoRdS",
        "tHe QuIcK bRoWn FoX jUmPs", "Chapter 12: The Return", "Scene 3 — Night, the harbour",
        "“Where were you?” she asked. “Out,” he said.", "He said: 'I'll be back by nine o'clock.'",
        "They'd've gone if they'd known.", "rock'n'roll", "e.g. i.e. etc. Mr. Dr. St.",
        "A single word", "word", "Ω", "ß", "ǅ ǈ ǋ titlecase digraphs", "ﬃ", "\U0001F600", "🇺🇳",
        "Kā te kōrero? Māori macrons", "Polski: zażółć gęślą jaźń", "Čeština: příliš žluťoučký kůň",
        "Română: științe și țară", "Türkçe: ğüşiöç İĞÜŞÖÇ", "Íslenska: þorn og eð", "Gàidhlig: fàilte",
        "Español: ¿Dónde está? ¡Aquí!", "Português: ação, coração, pão", "Français : « Bonjour ! »",
        "Deutsch: Äpfel, Öl, Übermut", "Nederlands: ĳs, één", "Svenska: räksmörgås", "Dansk: æble, ø, å",
    ]
    sentences = [
        "The storm broke over the harbour at dawn.", "She folded the letter twice and hid it in the atlas.",
        "Nobody in the village remembered the name of the first keeper.",
        "His sword was older than the kingdom it defended.", "The train to Vienna left without them.",
        "A fox watched from the hedge as the carriage passed.", "Dinner was cold, and so was the conversation.",
        "The detective lit a match and studied the footprints.", "Her grandmother's recipe called for saffron.",
        "In the archive, the dust smelled of vanilla and iron.",
    ]
    index = 0
    while len(out) < 185:
        count = 1 + (index * 7) % 9
        text = " ".join(sentences[(index + k * 3) % len(sentences)] for k in range(count))
        if index % 5 == 1:
            text = text.upper()
        if index % 7 == 2:
            text = text.replace(" ", "  ")
        out.append(text)
        index += 1
    # Texts past 512 tokens, cut by the tokenizer.
    out.append(PROSE * 10)
    out.append(PROSE * 25)
    out.append(" ".join(str(n) for n in range(1, 800)))
    out.append("日本語" * 400)
    out.append(("Café crème, naïve façade. " * 60) + "The end.")
    out.append("word " * 700)
    out.append("😀" * 600)
    out.append(("Line one.\nLine two.\tTabbed. " * 50).strip())
    out.append("https://example.com/a/b/c?d=e&f=g " * 60)
    out.append("don't won't can't shouldn't " * 80)
    out.append(" ".join(chr(0x4E00 + n) for n in range(0, 1200, 2)))
    out.append("Σίσυφος " * 150)
    out.append("a, " * 400)
    out.append(PROSE * 4 + "ending without a full stop")
    out.append("\u0000\u0001\u0002" * 200 + "after controls")
    assert len(out) == 200, len(out)
    return out


def in_reference_env():
    python = subprocess.run([os.path.join(ROOT, "scripts", "reference-venv")], check=True, capture_output=True,
                            text=True).stdout.strip()
    venv = os.path.dirname(os.path.dirname(python))
    if os.path.realpath(sys.prefix) != os.path.realpath(venv):
        os.execv(python, [python] + sys.argv)


def main():
    in_reference_env()
    import numpy
    import sentence_transformers
    import tokenizers
    import torch
    import transformers
    from sentence_transformers import SentenceTransformer

    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    torch.manual_seed(0)
    model = SentenceTransformer(MODEL_DIR, device="cpu")
    model.max_seq_length = 512
    items = texts()
    vectors = model.encode(items, batch_size=32, convert_to_numpy=True, normalize_embeddings=False)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8") as out:
        header = {
            "about": "all-MiniLM-L6-v2 reference: token ids and vectors (base64 of little-endian float32)",
            "max_seq_length": model.max_seq_length,
            "sentence_transformers": sentence_transformers.__version__, "transformers": transformers.__version__,
            "tokenizers": tokenizers.__version__, "torch": torch.__version__, "numpy": numpy.__version__,
            "python": sys.version.split()[0],
        }
        out.write(json.dumps(header, ensure_ascii=False) + "\n")
        for text, vector in zip(items, vectors):
            features = model.tokenize([text])
            ids = [int(i) for i, m in zip(features["input_ids"][0], features["attention_mask"][0]) if m]
            packed = base64.b64encode(numpy.asarray(vector, dtype="<f4").tobytes()).decode()
            out.write(json.dumps({"text": text, "ids": ids, "vector": packed}, ensure_ascii=False) + "\n")
    print("wrote %d texts to %s" % (len(items), output))


if __name__ == "__main__":
    main()
