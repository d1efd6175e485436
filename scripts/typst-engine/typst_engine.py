#!/usr/bin/env python3
"""The typesetting engine where no Rust toolchain builds typst-cli: the Typst compiler of the `typst`
Python package, called with the command line the program gives typst-cli.

    typst_engine.py --version
    typst_engine.py compile --root DIR --font-path DIR [--font-path DIR ...] --ignore-system-fonts
        --package-path DIR --package-cache-path DIR --diagnostic-format human
        [--format pdf|svg] [--pages FIRST-LAST] INPUT OUTPUT

OUTPUT of an SVG run may hold {p}, {0p} (zero-padded) and {t} for the page number and count. Exit 0 on
success, 1 with the compiler's diagnostics on standard error, and 101 with "panicked at" and the fault's
text when the compiler faults, as typst-cli does.
"""
import argparse
import pathlib
import sys

BACKEND = "Python binding"


def parse(argv):
    parser = argparse.ArgumentParser(prog="typst", allow_abbrev=False)
    parser.add_argument("--version", action="store_true")
    commands = parser.add_subparsers(dest="command")
    compile_ = commands.add_parser("compile", allow_abbrev=False)
    compile_.add_argument("--root")
    compile_.add_argument("--font-path", action="append", default=[])
    compile_.add_argument("--ignore-system-fonts", action="store_true")
    compile_.add_argument("--package-path")
    compile_.add_argument("--package-cache-path")
    compile_.add_argument("--diagnostic-format", choices=["human"], default="human")
    compile_.add_argument("--format", choices=["pdf", "svg"])
    compile_.add_argument("--pages")
    compile_.add_argument("input")
    compile_.add_argument("output")
    return parser.parse_args(argv)


def page_range(text, count):
    """The page indexes (from 0) of "FIRST-LAST", "FIRST-" or "N"; all pages without a range."""
    if not text:
        return range(count)
    first, _, last = text.partition("-")
    start = int(first) - 1 if first else 0
    end = (int(last) if last else count) if "-" in text else int(first)
    return range(max(start, 0), min(end, count))


def page_file(template, number, count):
    width = len(str(count))
    return template.replace("{0p}", str(number).zfill(width)).replace("{p}", str(number)).replace("{t}", str(count))


def compile_document(args):
    import typst

    fmt = args.format or pathlib.Path(args.output).suffix.lstrip(".") or "pdf"
    fonts = typst.Fonts(include_system_fonts=not args.ignore_system_fonts, include_embedded_fonts=False,
                        font_paths=args.font_path)
    compiler = typst.Compiler(root=args.root, font_paths=fonts, ignore_system_fonts=args.ignore_system_fonts,
                              package_path=args.package_path, package_cache_path=args.package_cache_path)
    try:
        result, warnings = compiler.compile_with_warnings(input=args.input, format=fmt)
    except typst.TypstError as error:
        print(getattr(error, "diagnostic", "") or str(error), file=sys.stderr)
        return 1
    for warning in warnings:
        print(getattr(warning, "diagnostic", "") or str(warning), file=sys.stderr)
    if fmt == "svg":
        pages = result if isinstance(result, list) else [result]
        for index in page_range(args.pages, len(pages)):
            pathlib.Path(page_file(args.output, index + 1, len(pages))).write_bytes(pages[index])
    else:
        pathlib.Path(args.output).write_bytes(result)
    return 0


def main(argv):
    args = parse(argv)
    if args.version:
        import importlib.metadata

        print(f"typst {importlib.metadata.version('typst')} ({BACKEND})")
        return 0
    if args.command != "compile":
        print("error: only `compile` is supported", file=sys.stderr)
        return 2
    try:
        return compile_document(args)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as fault:  # a fault of the compiler (a Rust panic arrives as PanicException)
        print(f"thread 'main' panicked at {BACKEND}:\n{fault}", file=sys.stderr)
        return 101


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
