#!/usr/bin/env python3
"""Derives the folder graph of src/ from its #include lines and checks it against the layering.

Prints every arrow between folders with its count of include lines and the files responsible,
then every cycle and every arrow the layering forbids. Exits 1 when a cycle or a forbidden arrow
is not on the allow-list, when an allowed arrow has grown past its count, or when an allow-list
entry no longer matches an arrow or names more lines than the tree has (so the list only
shrinks); 2 on a usage error.

Usage: tools/check_layers.py [--src DIR] [--allow FILE] [--quiet]

An allow-list line reads `from -> to` or `from -> to N`: the arrow is known and may carry at most
N include lines (any number when N is left out). `#` starts a comment. Known arrows are left out
of the cycle search, so a circle closed by a known arrow is reported as known, not as new.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# The layers from top to bottom, the folders each holds, the layers it may include, and whether
# its folders may include one another (the cycle search still applies to those).
LAYERS = [
    ("app", ["app"], ["game", "ui", "backend", "backend part", "storage", "platform"], False),
    ("game", ["engine", "popups", "notifications", "ads", "promo", "games"], ["ui", "platform"], True),
    ("ui", ["ui"], ["platform"], False),
    ("backend", ["platform/desktop", "platform/web"], ["backend part", "storage", "platform"], False),
    ("backend part", ["platform/sdl", "platform/standin", "platform/headless"], ["storage", "platform"],
     False),
    ("storage", ["platform/storage"], ["platform"], False),
    ("platform", ["platform"], [], False),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
EMSCRIPTEN_TEST = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*__EMSCRIPTEN__")

# Outside libraries, by the headers that name them, and the folders that may include them; a test of
# __EMSCRIPTEN__ counts as reaching for the browser. Arrows to them are named `folder -> <library>`.
LIBRARIES = [
    ("<SDL>", re.compile(r"SDL\w*\.h$|SDL2/"), ["platform/sdl", "platform/desktop", "platform/web"]),
    ("<curl>", re.compile(r"curl/"), ["platform/desktop"]),
    ("<libnotify>", re.compile(r"libnotify/"), ["platform/desktop"]),
    ("<sodium>", re.compile(r"sodium"), ["platform/storage"]),
    ("<png/jpeg>", re.compile(r"png\.h$|jpeglib\.h$|zlib\.h$"),
     ["platform", "platform/sdl", "platform/desktop", "platform/web"]),
    ("<emscripten>", re.compile(r"emscripten"), ["platform/web"]),
]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def layer_tables():
    """Returns folder -> layer, layer -> layers it may reach (transitively), layer -> peers allowed."""
    layer_of = {}
    uses = {}
    peers = {}
    for name, folders, below, peer in LAYERS:
        for folder in folders:
            layer_of[folder] = name
        uses[name] = set(below)
        peers[name] = peer
    changed = True
    while changed:
        changed = False
        for name in uses:
            reach = set(uses[name])
            for lower in uses[name]:
                reach |= uses[lower]
            if reach != uses[name]:
                uses[name] = reach
                changed = True
    return layer_of, uses, peers


def folder_of(path, layer_of):
    """The folder (module) a path under src belongs to: the longest listed folder containing it."""
    directory = os.path.dirname(path)
    while directory:
        if directory in layer_of:
            return directory
        directory = os.path.dirname(directory)
    top = path.split("/", 1)[0] if "/" in path else ""
    return top or "."


def read_includes(src):
    """Yields (file, line number, kind, path) for every include under src, paths relative to it.

    kind is "quoted" or "system"; a test of __EMSCRIPTEN__ comes as ("system", "emscripten")."""
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if match:
                        target = match.group(1)
                        # A path beside the including file wins, as the compiler's quoted search
                        # does; else it is taken from src/, the one include directory the tree uses.
                        beside = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                        if os.path.exists(os.path.join(src, beside)):
                            target = beside
                        yield rel, number, "quoted", target
                        continue
                    match = SYSTEM_INCLUDE.match(line)
                    if match:
                        yield rel, number, "system", match.group(1)
                    elif EMSCRIPTEN_TEST.match(line):
                        yield rel, number, "system", "emscripten"


def build_graph(src, layer_of):
    """Returns {(from, to): [(file, line, header)]} for includes that cross folders, and unknown folders."""
    edges = defaultdict(list)
    unknown = set()
    for rel, number, kind, target in read_includes(src):
        source = folder_of(rel, layer_of)
        if kind == "system" or not os.path.exists(os.path.join(src, target)):
            for library, pattern, _ in LIBRARIES:
                if pattern.search(target):
                    edges[(source, library)].append((rel, number, target))
                    break
            continue  # else a standard or generated header: no arrow between our folders
        dest = folder_of(target, layer_of)
        for folder in (source, dest):
            if folder not in layer_of:
                unknown.add(folder)
        if source != dest:
            edges[(source, dest)].append((rel, number, target))
    return edges, unknown


def strongly_connected(nodes, arrows):
    """Tarjan's algorithm; returns the components of more than one folder, each sorted."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    result = []
    counter = [0]
    successors = defaultdict(list)
    for a, b in arrows:
        successors[a].append(b)

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(successors[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return result


def classify(source, dest, layer_of, uses, peers):
    """None for an arrow the layering allows, else why it is forbidden."""
    for library, _, users in LIBRARIES:
        if dest == library:
            return None if source in users else "outside library, allowed in %s only" % ", ".join(users)
    a, b = layer_of.get(source), layer_of.get(dest)
    if a is None or b is None:
        return "folder outside the layering"
    if a == b:
        return None if peers[a] else "sideways, between peers of the %s layer" % a
    if b in uses[a]:
        return None
    if a in uses[b]:
        return "upward, %s -> %s" % (a, b)
    return "across, %s may not include %s" % (a, b)


def read_allow_list(path):
    """Returns {(from, to): limit or None}; exits 2 on a malformed line."""
    allowed = {}
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            match = re.fullmatch(r"(\S+)\s*->\s*(\S+)(?:\s+(\d+))?", line)
            if not match:
                sys.stderr.write("%s:%d: expected `from -> to [count]`\n" % (path, number))
                sys.exit(2)
            allowed[(match.group(1), match.group(2))] = int(match.group(3)) if match.group(3) else None
    return allowed


def describe_files(includes, limit=6):
    """The files an arrow comes from, the first few of them, for the printed graph."""
    files = sorted({rel for rel, _, _ in includes})
    shown = ", ".join(files[:limit])
    return shown + (", ... (%d files)" % len(files) if len(files) > limit else "")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--src", default=os.path.join(here, "..", "src"), help="the source tree (default: src/)")
    parser.add_argument("--allow", help="file of known arrows, `from -> to [count]` a line")
    parser.add_argument("--quiet", action="store_true", help="print only the problems")
    options = parser.parse_args()

    layer_of, uses, peers = layer_tables()
    edges, unknown = build_graph(os.path.normpath(options.src), layer_of)
    allowed = read_allow_list(options.allow) if options.allow else {}
    nodes = {folder for edge in edges for folder in edge if not folder.startswith("<")}

    if not options.quiet:
        print("Folder graph (include lines, files responsible):")
        for (source, dest), includes in sorted(edges.items(), key=lambda item: (item[0][1].startswith("<"), item[0])):
            print("  %-18s -> %-18s %3d  %s" % (source, dest, len(includes), describe_files(includes)))

    failures = []
    known = []
    for folder in sorted(unknown):
        failures.append("folder %s is in no layer: add it to LAYERS in tools/check_layers.py" % folder)

    for (source, dest), includes in sorted(edges.items()):
        why = classify(source, dest, layer_of, uses, peers)
        if why is None:
            continue
        line = "%s -> %s (%d): %s; %s" % (source, dest, len(includes), why,
                                          ", ".join("%s:%d" % (rel, n) for rel, n, _ in includes))
        if (source, dest) in allowed:
            limit = allowed[(source, dest)]
            if limit is not None and len(includes) > limit:
                failures.append("%s, past the allowed %d" % (line, limit))
            elif limit is not None and len(includes) < limit:
                # A count left above the tree's would let the lines just removed come back unseen.
                failures.append("%s, below the allowed %d: lower it" % (line, limit))
            else:
                known.append(line)
        else:
            failures.append(line)

    internal = [edge for edge in edges if not edge[1].startswith("<")]
    unlisted = [edge for edge in internal if edge not in allowed]
    for component in strongly_connected(nodes, unlisted):
        inside = sorted(edge for edge in unlisted if edge[0] in component and edge[1] in component)
        failures.append("cycle among %s: %s" % (", ".join(component),
                                                "; ".join("%s -> %s (%d)" % (a, b, len(edges[(a, b)]))
                                                          for a, b in inside)))
    for component in strongly_connected(nodes, internal):
        inside = [edge for edge in internal if edge[0] in component and edge[1] in component]
        if any(edge in allowed for edge in inside):
            known.append("cycle among %s, closed by a known arrow" % ", ".join(component))

    for edge in sorted(allowed):
        if edge not in edges:
            failures.append("allow-list names %s -> %s, which no include makes any more: remove it" % edge)
        elif classify(edge[0], edge[1], layer_of, uses, peers) is None:
            failures.append("allow-list names %s -> %s, which the layering allows: remove it" % edge)

    if known and not options.quiet:
        print("Known arrows against the layering (allow-listed):")
        for line in known:
            print("  " + line)
    if failures:
        print("Problems:")
        for line in failures:
            print("  " + line)
        return 1
    if not options.quiet:
        print("No cycle and no arrow against the layering beyond the allow-list.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
