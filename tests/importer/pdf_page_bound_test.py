#!/usr/bin/env python3
"""A PDF of 1.2 million pages is refused by its page count before a page is read, with bounded memory.

The document is small per page (every page shares one content stream), so the file stays under the
import's size cap; `pagora call parse_manuscript` answers the invalid error naming the page bound.

usage: pdf_page_bound_test.py PAGORA_BINARY
"""
import json
import os
import subprocess
import sys
import tempfile
import time

BINARY = sys.argv[1]
PAGES = 1_200_000
PEAK_BOUND_KB = 500 * 1024


def write_pdf(path, pages):
    """A PDF whose page tree is one node of `pages` leaves, all showing one short line of text."""
    offsets = []
    parts = []
    size = 0

    def add(data):
        nonlocal size
        parts.append(data)
        size += len(data)

    add(b"%PDF-1.4\n")
    first_page = 5
    kids = b" ".join(b"%d 0 R" % number for number in range(first_page, first_page + pages))
    content = b"BT /F1 12 Tf 72 720 Td (Page text) Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> >>"
    for number, body in enumerate(objects, start=1):
        offsets.append(size)
        add(b"%d 0 obj\n%s\nendobj\n" % (number, body))
    for number in range(first_page, first_page + pages):
        offsets.append(size)
        add(b"%d 0 obj\n%s\nendobj\n" % (number, page))
    xref_at = size
    add(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
    add(b"".join(b"%010d 00000 n \n" % offset for offset in offsets))
    add(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref_at))
    with open(path, "wb") as out:
        out.writelines(parts)


def main():
    folder = tempfile.mkdtemp(prefix="pagora-pdf-pages-")
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(folder, "data"))
    path = os.path.join(folder, "pages.pdf")
    # Written by a child, so this process stays small: the call's peak counts what it was forked from.
    subprocess.run([sys.executable, __file__, "--write", path], check=True)
    started = time.monotonic()
    process = subprocess.Popen([BINARY, "call", "parse_manuscript", json.dumps({"filePath": path})], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    answer = json.loads(out)
    assert os.waitstatus_to_exitcode(status) == 1, (status, answer)
    assert answer["type"] == "invalid", answer
    assert f"PDF has {PAGES} pages" in answer["message"] and "20000" in answer["message"], answer
    print(f"{PAGES} pages ({os.path.getsize(path) / 1048576:.0f} MB): refused in {elapsed:.1f} s, "
          f"peak {usage.ru_maxrss / 1024:.0f} MB (bound {PEAK_BOUND_KB // 1024} MB)")
    assert usage.ru_maxrss < PEAK_BOUND_KB, usage.ru_maxrss
    os.remove(path)


if __name__ == "__main__":
    if sys.argv[1] == "--write":
        write_pdf(sys.argv[2], PAGES)
    else:
        main()
