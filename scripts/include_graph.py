#!/usr/bin/env python3
"""Checks that the core's modules include one another only downward.

A module is a folder of desktop/mirvok-core (its tests/ left out); a file at the top of the core
belongs to the module named by the longest entry of LAYERS that begins its file name. LAYERS lists
the modules lowest first: a file may include its own module and those listed before it. The check
fails on an include of a later module, on a module missing from LAYERS, and names every cycle
between modules. Reads only the `#include "mirvok-core/..."` lines.

Usage: scripts/include_graph.py [--root DIR] [--layers a,b,c]
"""
import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "desktop" / "mirvok-core"

# Lowest first; the core's CMake targets (desktop/mirvok-core/CMakeLists.txt) keep this order.
LAYERS = [
    "channel", "digest", "thread_crypto", "user_key_protection", "text_boundary", "records",
    "settings", "library_loader", "store_exports", "tazu_exports", "tazu_binding", "payload",
    "response_readers", "sdk_store", "cache", "sdk_migration", "outbox", "synced_cache",
    "saved_sign_in", "http", "desktop_update", "directory", "groups", "messages", "media", "transport", "vocabulary",
    "threads", "realtime", "worker",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"mirvok-core/([^"]+)"', re.MULTILINE)


def module_of(relative, layers):
    """The module of a path relative to the core, or None for a top file no layer names."""
    parts = Path(relative).parts
    if len(parts) > 1:
        return parts[0]
    stem = Path(relative).stem
    named = [layer for layer in layers if stem == layer or stem.startswith(layer + "_")]
    return max(named, key=len) if named else stem


def include_edges(root, layers):
    """(file, included path, from module, to module) for every include between two modules."""
    edges = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.suffix not in (".cpp", ".hpp") or relative.parts[0] == "tests":
            continue
        source = module_of(relative, layers)
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = module_of(included, layers)
            if target != source:
                edges.append((str(relative), included, source, target))
    return edges


def cycles(edges):
    """Each group of modules that reach one another, as sorted lists (Tarjan)."""
    graph = {}
    for _, _, source, target in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def problems(root, layers):
    """The findings, one line each; none for a tree whose modules include only downward."""
    rank = {layer: position for position, layer in enumerate(layers)}
    edges = include_edges(root, layers)
    found = []
    modules = {source for _, _, source, _ in edges} | {target for _, _, _, target in edges}
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.suffix in (".cpp", ".hpp") and relative.parts[0] != "tests":
            modules.add(module_of(relative, layers))
    for module in sorted(modules - rank.keys()):
        found.append(f"module {module} is not in the layer order")
    for file, included, source, target in edges:
        if source in rank and target in rank and rank[target] > rank[source]:
            found.append(f"{file}: upward include of {included} ({source} is below {target})")
    for group in cycles(edges):
        found.append("cycle between modules: " + " <-> ".join(group))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=ROOT)
    parser.add_argument("--layers", help="comma-separated, lowest first (default: the core's)")
    args = parser.parse_args()
    layers = args.layers.split(",") if args.layers else LAYERS
    found = problems(args.root, layers)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
