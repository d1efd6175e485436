#!/usr/bin/env python3
"""The fixture novel's 500-page PDF read by `pagora call dev_import_text` (plain and split) beside
Debian's pdftotext on the same file, in one run; aim: the read within twice pdftotext's time.

usage: bench/import_text_bench.py [path/to/pagora] [--runs N]  (needs a build with PAGORA_TEST_COMMANDS=ON)
"""
import os, shutil, subprocess, sys, time

from bench_support import Bench, report

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PDF = os.path.join(ROOT, "tests", "fixtures", "import", "pride-and-prejudice.pdf")


def main():
    bench = Bench()
    timings = {"dev_import_text": [], "with split": [], "pdftotext": []}
    have_pdftotext = shutil.which("pdftotext") is not None
    try:
        for _ in range(bench.runs):
            value, seconds = bench.call("dev_import_text", {"path": PDF})
            if "error" in value:
                sys.exit(f"dev_import_text failed: {value['error']}")
            timings["dev_import_text"].append(seconds)
            value, seconds = bench.call("dev_import_text", {"path": PDF, "split": True})
            timings["with split"].append(seconds)
            if have_pdftotext:
                started = time.perf_counter()
                subprocess.run(["pdftotext", PDF, os.path.join(bench.home, "out.txt")], check=True)
                timings["pdftotext"].append(time.perf_counter() - started)
    finally:
        bench.close()
    if not have_pdftotext:
        del timings["pdftotext"]
        print("pdftotext not found (poppler-utils): its column is left out")
    report(f"501-page PDF, {bench.runs} runs, whole processes", timings)
    if have_pdftotext:
        ratio = sorted(timings["dev_import_text"])[len(timings["dev_import_text"]) // 2] / \
            sorted(timings["pdftotext"])[len(timings["pdftotext"]) // 2]
        print(f"dev_import_text / pdftotext median ratio {ratio:.2f} (aim: at most 2)")


if __name__ == "__main__":
    main()
