#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own.

Folders of src/ are listed from the ground floor up; a file may include its own
folder and any folder before it, never one after it. A folder of src/ missing
from the list fails too, so a new one must be given its place.
"""
import pathlib
import re
import sys

LAYERS = [
    "json", "base", "text", "files", "net",
    "ipc",
    "settings", "database", "providers", "vcs", "project", "workspace", "bible",
    "chat", "index", "tools", "chat_turn", "brainstorm", "importer", "export", "templates",
    "app",
    "platform",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)


def violations(root: pathlib.Path):
    rank = {name: i for i, name in enumerate(LAYERS)}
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
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = violations(root)
    for item in found:
        print(item)
    if found:
        print(f"{len(found)} include(s) reach up the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
