#!/usr/bin/env python3
"""Reading manuscripts, whole `pagora call dev_import_text` processes beside reference readers in the
same run:
- the fixture novel's 500-page PDF, plain and split, beside Debian's pdftotext, in wall and CPU time (aim:
  within 1.5 times its CPU time);
- a 160,000-word novel in each format the import reads (text, Markdown, DOCX from LibreOffice and Pandoc,
  RTF, PDF from LibreOffice and Chromium's print), read and split, beside pdftotext for the PDFs,
  Python's zipfile with an XML parse of the document part for the DOCX files, Pandoc's RTF reader for the
  RTF, and Python cutting the text into chapters at their headings and into paragraphs for text and Markdown;
- a 382 KB DOCX whose document part expands to 250 MB: time and peak memory of its refusal.

usage: bench/import_text_bench.py [path/to/pagora] [--runs N]  (needs a build with PAGORA_TEST_COMMANDS=ON;
the 160,000-word manuscripts are made once with LibreOffice, Pandoc and Chromium into .cache/bench-corpus)
"""
import json, os, pathlib, shutil, statistics, subprocess, sys, time, zipfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench, measured_run, report

ROOT = pathlib.Path(__file__).resolve().parent.parent
PDF = ROOT / "tests" / "fixtures" / "import" / "pride-and-prejudice.pdf"
sys.path.insert(0, str(ROOT / "tests" / "importer"))
import import_corpus  # noqa: E402

PLAN = {"words": ["lf.txt", "novel.md", "lo.docx", "pandoc.docx", "lo.rtf", "lo.pdf", "chromium.pdf"]}
DOCX_READ = ("import sys, zipfile, xml.etree.ElementTree as ET\n"
             "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
             "text = ''.join(node.text or '' for node in root.iter() if node.tag.endswith('}t'))\n")
# Text and Markdown: chapters cut at their heading lines, paragraphs at blank lines, each an HTML paragraph.
TEXT_READ = ("import html, json, re, sys\n"
             "text = open(sys.argv[1], encoding='utf-8-sig').read()\n"
             "parts = re.split(r'(?mi)^(#+ .*|chapter .*)$', text)\n"
             "chapters = [{'title': parts[i].strip('# '), 'html': ''.join('<p>' + html.escape(' '.join(p.split())) + '</p>'\n"
             "             for p in re.split(r'\\n\\s*\\n', parts[i + 1]) if p.strip())} for i in range(1, len(parts) - 1, 2)]\n"
             "json.dump(chapters, sys.stdout)\n")


def timed(command):
    started = time.perf_counter()
    subprocess.run(command, check=True, capture_output=True)
    return time.perf_counter() - started


def cpu_timed(command, env=None):
    """One whole process: (wall seconds, CPU seconds, standard output)."""
    done, elapsed, cpu, _ = measured_run(command, env=env, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed with status {done.returncode}")
    return elapsed, cpu, done.stdout


def peak_call(bench, command, arguments):
    """One `pagora call`: seconds, peak resident megabytes and the answer."""
    done, elapsed, _, peak = measured_run([bench.binary, "call", command, json.dumps(arguments)], env=bench.env,
                                          stderr=subprocess.DEVNULL)
    return elapsed, peak, json.loads(done.stdout)


BOMB = ("import sys, zipfile\n"
        "xml = ('<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/'\n"
        "       'wordprocessingml/2006/main\"><w:body>' + '<w:p/>' * (250 * 1024 * 1024 // 6) + '</w:body></w:document>')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as archive:\n"
        "    archive.writestr('[Content_Types].xml', '<Types/>')\n"
        "    archive.writestr('word/document.xml', xml)\n")


def docx_bomb(path):
    """Made by a child process, so this one stays small and its forks do not inherit 250 MB."""
    subprocess.run([sys.executable, "-c", BOMB, str(path)], check=True)


def main():
    bench = Bench()
    have_pdftotext = shutil.which("pdftotext") is not None
    names, _, book = import_corpus.make_manuscripts(ROOT / ".cache" / "bench-corpus", PLAN, 160_000)
    words = sum(len(" ".join(run.text for run in paragraph.runs).split()) for chapter in book for paragraph in chapter)
    timings = {"dev_import_text": [], "with split": [], "pdftotext": []}
    cpu = {"dev_import_text": [], "pdftotext": []}
    novel = {name: [] for name in names}
    have_pandoc = shutil.which("pandoc") is not None
    references = {f"{name} ref": [] for name in names}
    try:
        for _ in range(bench.runs):
            seconds, cpu_seconds, out = cpu_timed(
                [bench.binary, "call", "dev_import_text", json.dumps({"path": str(PDF)})], bench.env)
            value = json.loads(out)
            if "error" in value:
                sys.exit(f"dev_import_text failed: {value['error']}")
            timings["dev_import_text"].append(seconds)
            cpu["dev_import_text"].append(cpu_seconds)
            value, seconds = bench.call("dev_import_text", {"path": str(PDF), "split": True})
            timings["with split"].append(seconds)
            if have_pdftotext:
                seconds, cpu_seconds, _ = cpu_timed(["pdftotext", str(PDF), os.path.join(bench.home, "out.txt")])
                timings["pdftotext"].append(seconds)
                cpu["pdftotext"].append(cpu_seconds)
            for name, path in names.items():
                value, seconds = bench.call("dev_import_text", {"path": str(path), "split": True})
                if "error" in value:
                    sys.exit(f"{name}: {value['error']}")
                novel[name].append(seconds)
                if name.endswith(".pdf") and have_pdftotext:
                    references[f"{name} ref"].append(timed(["pdftotext", str(path), os.path.join(bench.home, "n.txt")]))
                elif name.endswith(".docx"):
                    references[f"{name} ref"].append(timed([sys.executable, "-c", DOCX_READ, str(path)]))
                elif name.endswith((".txt", ".md")):
                    references[f"{name} ref"].append(timed([sys.executable, "-c", TEXT_READ, str(path)]))
                elif name.endswith(".rtf") and have_pandoc:
                    references[f"{name} ref"].append(timed(["pandoc", "-f", "rtf", "-t", "html", str(path), "-o",
                                                            os.devnull]))
        bomb = pathlib.Path(bench.home) / "bomb.docx"
        docx_bomb(bomb)
        bomb_kb = bomb.stat().st_size // 1024
        bomb_runs = [peak_call(bench, "dev_import_text", {"path": str(bomb)}) for _ in range(3)]
    finally:
        bench.close()
    if not have_pdftotext:
        del timings["pdftotext"], cpu["pdftotext"]
        print("pdftotext not found (poppler-utils): its column is left out")
    report(f"501-page PDF, {bench.runs} runs, whole processes, wall time", timings)
    report("the same runs, CPU time", cpu)
    median = statistics.median
    if have_pdftotext:
        print(f"dev_import_text / pdftotext median ratio: wall "
              f"{median(timings['dev_import_text']) / median(timings['pdftotext']):.2f}, CPU "
              f"{median(cpu['dev_import_text']) / median(cpu['pdftotext']):.2f} (aim: CPU at most 1.5)")
    print()
    report(f"{words:,}-word novel, read and split, {bench.runs} runs, whole processes",
           {**novel, **{key: value for key, value in references.items() if value}}, width=26)
    for name in names:
        reference = references.get(f"{name} ref")
        if reference:
            print(f"{name}: dev_import_text (split) / reference median ratio {median(novel[name]) / median(reference):.2f}")
    print()
    for seconds, megabytes, answer in bomb_runs:
        print(f"DOCX of {bomb_kb} KB expanding to 250 MB: {seconds:.3f} s, peak {megabytes:.0f} MB, "
              f"{answer.get('error', 'read')}")


if __name__ == "__main__":
    main()
