#!/usr/bin/env python3
"""A PDF of 1.2 million pages is refused by its page count before a page is read, with bounded memory;
a long PDF under the bound tells its progress and stops at the wizard's cancel.

The document is small per page (every page shares one content stream), so the file stays under the
import's size cap; `pagora call parse_manuscript` answers the invalid error naming the page bound.
Through `pagora serve`, a page reading a 19,000-page PDF gets progress events on its channel, and
cancel_extraction ends the read with "Import cancelled".

usage: pdf_page_bound_test.py PAGORA_BINARY
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

BINARY = sys.argv[1]
PAGES = 1_200_000
PEAK_BOUND_KB = 500 * 1024
LONG_PAGES = 19_000


def write_pdf(path, pages, lines=1):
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
    content = b"BT /F1 10 Tf 72 760 Td 12 TL " + b"(Words on a page of a long book, line after line.) ' " * lines + b"ET"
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
    cancelled_while_reading(env, folder)


def cancelled_while_reading(env, folder):
    path = os.path.join(folder, "long.pdf")
    subprocess.run([sys.executable, __file__, "--write-long", path], check=True)
    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", server.stdout.readline())
        base, token = address.group(1), address.group(2)

        def post(body):
            request = urllib.request.Request(base + "/ipc/invoke", data=json.dumps(body).encode(), method="POST",
                                             headers={"Content-Type": "application/json", "X-Pagora-Token": token})
            with urllib.request.urlopen(request, timeout=120) as reply:
                return json.loads(reply.read())
        answers = []
        reading = threading.Thread(target=lambda: answers.append(post(
            {"cmd": "parse_manuscript", "args": {"filePath": path, "onEvent": "__CHANNEL__:1"}, "client": "page"})))
        reading.start()
        progress = []
        while not any(page["page"] > 0 for page in progress):
            with urllib.request.urlopen(f"{base}/ipc/poll?client=page&token={token}", timeout=60) as reply:
                for message in json.loads(reply.read()):
                    if message.get("kind") == "channel" and message["message"]["type"] == "progress":
                        progress.append(message["message"]["data"])
            assert reading.is_alive() or progress, answers
        assert post({"cmd": "cancel_extraction", "args": {}, "client": "page"})["ok"] is True
        reading.join(60)
        assert answers and answers[0]["ok"] is False, answers
        assert "Import cancelled" in json.dumps(answers[0]), answers
        assert all(page["pages"] == LONG_PAGES for page in progress), progress[:3]
        print(f"{LONG_PAGES} pages: progress to page {progress[-1]['page']}, then cancelled")
    finally:
        server.terminate()
        server.wait(30)


if __name__ == "__main__":
    if sys.argv[1] == "--write":
        write_pdf(sys.argv[2], PAGES)
    elif sys.argv[1] == "--write-long":
        write_pdf(sys.argv[2], LONG_PAGES, lines=60)
    else:
        main()
