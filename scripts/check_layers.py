#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own, or puts its code in another folder's namespace.

Folders of src/ are listed from the ground floor up in src/layers.txt; a file may include its own
folder and any folder before it, never one after it. A folder of src/ missing
from the list fails too, so a new one must be given its place.

A folder's code lives in pagora::<folder> or a namespace inside it (database/ in
pagora::db, export/ in pagora::exporting); specialisations of the JSON codecs sit
in pagora::json wherever their type is, and the few program-wide files below keep
their own namespace.
"""
import pathlib
import re
import sys

# One folder a line, ground floor first; "#" starts a comment. CMake reads the same file.
LAYER_FILE = pathlib.Path(__file__).resolve().parent.parent / "src" / "layers.txt"


def layers(path: pathlib.Path = LAYER_FILE):
    lines = (line.split("#", 1)[0].strip() for line in path.read_text().splitlines())
    return [line for line in lines if line]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)

NAMESPACE_OF = {"database": "db", "export": "exporting"}

# The error every command answers with and the log: every folder uses them.
PROGRAM_WIDE = {
    "base/app_error.h": "pagora", "base/app_error.cpp": "pagora",
    "base/logging.h": "pagora::logging", "base/logging.cpp": "pagora::logging",
}

NAMESPACE = re.compile(r'^namespace\s+(pagora(?:::\w+)*)\s*\{', re.M)
FORWARD_ONLY = re.compile(r'(?:\s*(?:class|struct)\s+\w+\s*;)*\s*')


def namespace_faults(path: pathlib.Path, shown: pathlib.Path, relative: str, own: str):
    wanted = "pagora::" + NAMESPACE_OF.get(own, own)
    allowed = {"pagora::json", PROGRAM_WIDE.get(relative, wanted)}
    text = path.read_text(errors="replace")
    for match in NAMESPACE.finditer(text):
        name = match.group(1)
        if name in allowed or name.startswith(wanted + "::"):
            continue
        if FORWARD_ONLY.fullmatch(text, match.end(), text.find("}", match.end())):
            continue  # forward declarations of another folder's types
        yield f"{shown}: namespace {name} is not {wanted}"


def violations(root: pathlib.Path):
    rank = {name: i for i, name in enumerate(layers())}
    found = []
    base = root / "src"
    for path in sorted(base.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
            continue
        parts = path.relative_to(base).parts
        if len(parts) < 2:
            continue  # main.cpp sits above every folder
        own = parts[0]
        if own not in rank:
            found.append(f"{path.relative_to(root)}: folder '{own}' has no place in the layer order")
            continue
        for match in INCLUDE.finditer(path.read_text(errors="replace")):
            target = match.group(1)
            if target in rank and rank[target] > rank[own]:
                found.append(f"{path.relative_to(root)}: {match.group(0).strip()} reaches up from {own}/ to {target}/")
        found.extend(namespace_faults(path, path.relative_to(root), "/".join(parts), own))
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = violations(root)
    for item in found:
        print(item)
    if found:
        print(f"{len(found)} include(s) or namespace(s) out of place", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
