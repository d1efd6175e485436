#!/usr/bin/env python3
"""Fails when a module of ui/src imports a folder above its own, or when modules import each other in a circle.

Folders of ui/src are listed from the ground floor up. A module may import its own folder and the floors
below it; the pages share one floor but none imports another. The test support (test/) stands beside
model/ and only test files import it. A folder missing from the list fails too, so a new one must be
given its place. Files directly in ui/src (the entry) stand above every floor.
"""
import os
import pathlib
import re
import sys

FLOORS = [
    ["ipc"],
    ["base"],
    ["model", "test"],
    ["workspace", "editor", "reader", "bible", "chat", "import", "export", "history", "settings",
     "brainstorm", "templates", "update", "project", "index"],
    ["shell"],
]
TEST_SUPPORT = "test"

SPECIFIER = re.compile(
    r"""(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|vi\.mock\(\s*|@import\s+)['"](\.[^'"]+)['"]""")
SUFFIXES = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]
SOURCES = (".ts", ".tsx", ".css")


def is_test(path: pathlib.Path) -> bool:
    return ".test." in path.name


def resolve(source: pathlib.Path, specifier: str):
    base = os.path.normpath(str(source.parent / specifier))
    for suffix in SUFFIXES:
        candidate = pathlib.Path(base + suffix)
        if candidate.is_file():
            return candidate
    return None


def scan(src: pathlib.Path):
    """Answers each module's imports inside src, and the problems found on the way."""
    graph, problems = {}, []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        targets = []
        for match in SPECIFIER.finditer(path.read_text(errors="replace")):
            target = resolve(path, match.group(1))
            if target is None:
                problems.append(f"{path.relative_to(src)}: '{match.group(1)}' names no file")
            elif src.resolve() not in target.resolve().parents:
                # A test may read the build's own scripts; the page itself stays inside src.
                if not is_test(path):
                    problems.append(f"{path.relative_to(src)}: '{match.group(1)}' reaches outside the sources")
            else:
                targets.append((match.group(1), target))
        graph[path] = targets
    return graph, problems


def upward(src: pathlib.Path, graph):
    floor = {name: index for index, names in enumerate(FLOORS) for name in names}
    found = []
    for path, targets in graph.items():
        parts = path.relative_to(src).parts
        if len(parts) < 2:
            continue
        own = parts[0]
        if own not in floor:
            found.append(f"{path.relative_to(src)}: folder '{own}' has no place in the floors")
            continue
        for specifier, target in targets:
            target_parts = target.relative_to(src).parts
            other = target_parts[0] if len(target_parts) > 1 else None
            if other == own:
                continue
            if other is None:
                found.append(f"{path.relative_to(src)}: '{specifier}' reaches up from {own}/ to the entry")
            elif other not in floor:
                continue  # reported once for the folder's own files
            elif other == TEST_SUPPORT:
                if not is_test(path):
                    found.append(f"{path.relative_to(src)}: '{specifier}' uses the test support outside a test")
            elif floor[other] > floor[own] or (floor[other] == floor[own] and other != TEST_SUPPORT
                                                 and own != TEST_SUPPORT):
                found.append(f"{path.relative_to(src)}: '{specifier}' reaches from {own}/ to {other}/")
    return found


def circles(src: pathlib.Path, graph):
    """Answers one line per import circle among the modules, found by a depth-first walk."""
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for _, target in graph.get(node, []):
            if state.get(target) == "open":
                ring = stack[stack.index(target):] + [target]
                found.append("circle: " + " -> ".join(str(item.relative_to(src)) for item in ring))
            elif target not in state:
                visit(target)
        stack.pop()
        state[node] = "done"

    for node in graph:
        if node not in state:
            visit(node)
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "ui" / "src"
    sys.setrecursionlimit(10000)
    graph, found = scan(src)
    found += upward(src, graph) + circles(src, graph)
    for item in found:
        print(item)
    if found:
        print(f"{len(found)} import(s) break the floors of ui/src", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
