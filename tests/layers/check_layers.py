#!/usr/bin/env python3
"""Checks that the layers hold: link lines and includes point down only, and only the
window libraries reach Qt Widgets or Qt Gui.

Reads the CMakeLists.txt of the product (src, tools, service, libs, fuzz) for the targets,
their sources and link lines, then every listed source for its includes; with --program,
also reads the shared libraries of built programs with ldd. Prints each offence and exits 1
when there is one.
"""
import argparse
import os
import re
import subprocess
import sys

# The layers, lowest first. A target may link and include only targets of its own layer or
# below. Every library under src/ has a place here.
LAYERS = [
    ("platform", ["chatvane_platform"]),
    ("store", ["chatvane_store"]),
    ("core", ["chatvane_core"]),
    ("logic", ["chatvane_media", "chatvane_export", "chatvane_htmlexport", "chatvane_device",
               "chatvane_transfer", "chatvane_online", "chatvane_backup",
               "chatvane_phonebackup", "chatvane_stats"]),
    ("windows", ["chatvane_platform_ui", "chatvane_media_windows", "chatvane_gridexport_window",
                 "chatvane_htmlexport_window", "chatvane_device_windows", "chatvane_backup_windows",
                 "chatvane_stats_window"]),
    ("app", ["chatvane_app", "chatvane", "make_help_about_art"]),
]
RANK = {target: rank for rank, (_, targets) in enumerate(LAYERS) for target in targets}
LAYER_NAME = {target: name for name, targets in LAYERS for target in targets}

# May link Qt Widgets and Qt Gui: the window layers, and the test data writer (it draws the
# fixture pictures) with what is built on it.
TOOLKIT_ALLOWED = {t for name, ts in LAYERS if name in ("windows", "app") for t in ts} | {
    "chatvane_fixtures", "chatvane-fixtures", "chatvane_backup_fixtures"}
TOOLKIT = {"Qt6::Widgets", "Qt6::Gui"}
TOOLKIT_LIBRARIES = ("libQt6Widgets", "libQt6Gui")

CMAKE_DIRS = ["src", "tools", "service", "libs", "fuzz"]
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE", "EXCLUDE_FROM_ALL"}


def commands(text):
    """Yields (name, [arguments]) for each command of a CMake file."""
    text = re.sub(r'#[^\n]*', '', text)
    for match in re.finditer(r'(\w+)\s*\(', text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {'(': 1, ')': -1}.get(text[i], 0)
            i += 1
        yield match.group(1).lower(), text[match.end():i - 1].split()


class Target:
    def __init__(self, name, folder):
        self.name, self.folder = name, folder
        self.sources, self.links = [], []


def read_targets(root):
    targets = {}
    for top in CMAKE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            variables = {"CMAKE_SOURCE_DIR": root, "CMAKE_CURRENT_SOURCE_DIR": folder}

            def expand(word):
                return re.sub(r'\$\{(\w+)\}', lambda m: variables.get(m.group(1), m.group(0)), word)

            def add_sources(target, words):
                for w in words:
                    path = os.path.normpath(os.path.join(folder, expand(w)))
                    if os.path.isfile(path):
                        target.sources.append(path)

            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                text = f.read()
            for name, args in commands(text):
                if not args:
                    continue
                if name == "set" and len(args) == 2:
                    variables[args[0]] = expand(args[1])
                elif name in ("add_library", "add_executable"):
                    t = targets.setdefault(args[0], Target(args[0], folder))
                    add_sources(t, [a for a in args[1:] if a not in KEYWORDS])
                elif name == "chatvane_add_fuzzer":
                    t = targets.setdefault(args[0], Target(args[0], folder))
                    part = None
                    for a in args[1:]:
                        if a in ("SOURCES", "LIBS"):
                            part = a
                        elif part == "SOURCES":
                            add_sources(t, [a])
                        elif part == "LIBS":
                            t.links.append(a)
                elif name == "target_sources" and args[0] in targets:
                    add_sources(targets[args[0]], [a for a in args[1:] if a not in KEYWORDS])
                elif name == "target_link_libraries" and args[0] in targets:
                    targets[args[0]].links += [expand(a) for a in args[1:] if a not in KEYWORDS]
    return targets


def closure(targets, name):
    """Every target and library `name` links, directly or through what it links."""
    seen, stack = set(), list(targets[name].links)
    while stack:
        dep = stack.pop()
        if dep in seen:
            continue
        seen.add(dep)
        if dep in targets:
            stack += targets[dep].links
    return seen


def toolkit_headers(dirs):
    names = set()
    for d in dirs:
        if os.path.isdir(d):
            names.update(os.listdir(d))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--qt-dir", action="append", default=[], help="the QtGui or QtWidgets header folder")
    parser.add_argument("--program", action="append", default=[], help="a built program that must not load the window toolkit")
    options = parser.parse_args()

    root = os.path.abspath(options.source)
    src = os.path.join(root, "src")
    targets = read_targets(root)
    forbidden_headers = toolkit_headers(options.qt_dir)
    if options.qt_dir and not forbidden_headers:
        print("no Qt Gui or Widgets headers found in", options.qt_dir)
        return 1
    offences = []

    owner = {}
    for t in targets.values():
        for s in t.sources:
            owner.setdefault(s, t.name)

    for folder, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith((".cpp", ".h")) and path not in owner:
                offences.append(f"{os.path.relpath(path, root)}: in no target's sources, so no layer holds it")

    for t in sorted(targets.values(), key=lambda t: t.name):
        if t.folder.startswith(src + os.sep) and t.name not in RANK:
            offences.append(f"{t.name}: a library under src/ without a layer (add it to LAYERS in {__file__})")
        reach = closure(targets, t.name)
        if t.name in RANK:
            for dep in sorted(reach):
                if dep in RANK and RANK[dep] > RANK[t.name]:
                    offences.append(f"{t.name} ({LAYER_NAME[t.name]}) links {dep} ({LAYER_NAME[dep]}), a layer above it")
        toolkit_ok = t.name in TOOLKIT_ALLOWED
        if not toolkit_ok:
            for dep in sorted(reach & TOOLKIT):
                offences.append(f"{t.name} links {dep}, though it is not a window library")
        for source in t.sources:
            rel = os.path.relpath(source, root)
            with open(source, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                    if not m:
                        continue
                    header = m.group(2)
                    if m.group(1) == "<":
                        first = header.split("/")[0]
                        if not toolkit_ok and (first in ("QtGui", "QtWidgets") or header in forbidden_headers):
                            offences.append(f"{rel}:{number}: {t.name} is not a window library but includes <{header}>")
                        continue
                    path = os.path.normpath(os.path.join(src, header))
                    if not os.path.isfile(path):
                        continue  # a header of the same folder, a tool's or a library's own
                    other = owner.get(path)
                    if not other or other == t.name or other in reach:
                        continue
                    # A layered target may use a header of its own layer or below; any other
                    # target only what it links.
                    if t.name in RANK and other in RANK and RANK[other] <= RANK[t.name]:
                        continue
                    where = f" ({LAYER_NAME[other]})" if other in LAYER_NAME else ""
                    offences.append(f"{rel}:{number}: {t.name} includes \"{header}\" of {other}{where}, which it does not link")

    for program in options.program:
        try:
            listing = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            offences.append(f"{program}: ldd failed: {error}")
            continue
        for lib in TOOLKIT_LIBRARIES:
            if lib in listing:
                offences.append(f"{os.path.basename(program)} loads {lib}")

    for offence in offences:
        print(offence)
    if not offences:
        print("the layers hold")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
