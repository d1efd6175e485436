#!/usr/bin/env python3
"""PDF export of a 120,000-word novel: `pagora call generate_pdf` as a whole (pages, seconds, peak memory),
beside the same engine's command line compiling the same markup with the same fonts, run in turn; medians (min,
max), and each program's own peak memory (with its children's).

usage: bench/pdf_export_bench.py [path/to/pagora] [--runs N]  (a build with -DPAGORA_TEST_COMMANDS=ON)
"""
import json, os, re, shutil, statistics, subprocess, sys, tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Bench, measured_run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TYPST = os.environ.get("PAGORA_TYPST", os.path.join(ROOT, ".cache", "typst", "bin", "typst"))
FONTS = os.environ.get("PAGORA_EXPORT_FONTS", os.path.join(ROOT, "resources", "fonts", "export"))


def novel(bench, words=120_000, chapters=40, scenes=3):
    per_scene = words // (chapters * scenes)
    book = {"book_name": "The Long Benchmark", "chapters": [
        {"name": "Front matter", "chapter_type": "front_matter",
         "scenes": [{"name": "Dedication", "html": "<p>For every reader.</p>", "scene_type": "dedication"}]}]}
    for number in range(1, chapters + 1):
        book["chapters"].append({"name": f"Chapter {number}", "chapter_type": "regular", "scenes": [
            {"name": f"Scene {s}", "html": bench.scene_html(10, per_scene // 10), "scene_type": "none"}
            for s in range(1, scenes + 1)]})
    return book


SETTINGS = {"pageWidth": 6, "pageHeight": 9, "marginTop": 0.75, "marginBottom": 0.75, "marginInside": 0.8,
            "marginOutside": 0.6, "mirrorMargins": True, "fontFamily": "EB Garamond", "fontSize": 11,
            "lineSpacing": 1.3, "firstLineIndent": 0.3, "paragraphStyle": "indented", "chapterAlignment": "center",
            "chapterStartOn": "next-page", "sceneBreakText": "* * *", "sceneBreakSpacing": "normal",
            "includeTitlePage": True, "authorName": "A. Writer", "pageNumbers": "bottom-outside", "includeToc": True}


def timed(argv, stdin_text=None, cwd=None, env=None):
    """Runs a process; answers (stdout bytes, seconds, peak resident MiB of it and its children)."""
    done, elapsed, _, peak = measured_run(argv, env=env, cwd=cwd,
                                          stdin=stdin_text.encode() if stdin_text is not None else None)
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed: {done.stdout[:300]!r} {done.stderr[-500:]!r}")
    return done.stdout, elapsed, peak


def span(values):
    return f"{statistics.median(values):7.3f} s (min {min(values):.3f}, max {max(values):.3f})"


def pages_of(pdf_path):
    info = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True).stdout
    match = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(match.group(1)) if match else -1


def main():
    bench = Bench()
    if not os.access(TYPST, os.X_OK):
        sys.exit(f"no typesetting engine at {TYPST}: run scripts/setup")
    work = tempfile.mkdtemp(prefix="pagora-pdf-bench-")
    try:
        args = json.dumps({"content": novel(bench), "settings": SETTINGS})
        out, _, _ = timed([bench.binary, "call", "dev_typst_markup", "-"], args, env=bench.env)
        markup = json.loads(out)
        with open(os.path.join(work, "main.typ"), "w") as out:
            out.write(markup)
        words = sum(len(re.sub("<[^>]+>", " ", s["html"]).split()) for c in json.loads(args)["content"]["chapters"]
                    for s in c["scenes"])
        ours, theirs, peaks, their_peaks = [], [], [], []
        for _ in range(bench.runs):
            out, seconds, peak = timed([bench.binary, "call", "generate_pdf", "-"], args, env=bench.env)
            ours.append(seconds)
            peaks.append(peak)
            _, seconds, peak = timed([TYPST, "compile", "--font-path", FONTS, "--ignore-system-fonts", "main.typ",
                                      "cli.pdf"], cwd=work)
            theirs.append(seconds)
            their_peaks.append(peak)
        pdf = bytes(json.loads(out)["pdf"])
        with open(os.path.join(work, "ours.pdf"), "wb") as out_file:
            out_file.write(pdf)
        pages = pages_of(os.path.join(work, "ours.pdf"))
        ours_median, theirs_median = statistics.median(ours), statistics.median(theirs)
        ratios = [a / b for a, b in zip(ours, theirs)]
        version = subprocess.run([TYPST, "--version"], capture_output=True, text=True).stdout.strip()
        print(f"PDF export of a {words}-word novel, {pages} pages at 6x9 in, {len(pdf)} bytes ({version}), "
              f"{bench.runs} runs in turn, median (min, max):")
        print(f"  pagora call generate_pdf      {span(ours)}   peak memory {max(peaks):7.1f} MiB")
        print(f"  typst compile, same markup    {span(theirs)}   peak memory {max(their_peaks):7.1f} MiB")
        print(f"  ratio                         {ours_median / theirs_median:7.2f}  (pairwise median "
              f"{statistics.median(ratios):.2f}, min {min(ratios):.2f}, max {max(ratios):.2f}; aim: at most 1.3)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        bench.close()


if __name__ == "__main__":
    main()
