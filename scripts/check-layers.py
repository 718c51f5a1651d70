#!/usr/bin/env python3
# Keeps the house as drawn: every folder is one layer, a file includes only its own layer or
# lower ones, and no two modules (a .h and its .cpp) include each other, directly or round about.
# Run by ctest as `layers`; prints each offence and exits 1. Usage: check-layers.py [ROOT]
import os
import re
import sys

# Lowest first. A folder not listed here is not checked; a new folder of the program belongs here.
LAYERS = ["platform", "state", "model", "export", "render", "input", "viewer", "browser",
          "pictures", "zoxconv", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module(path):
    return os.path.splitext(path)[0]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    edges = {}      # module -> set of modules it includes
    faults = []
    for layer in LAYERS:
        top = os.path.join(root, layer)
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    for no, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        folder = target.split("/", 1)[0]
                        if folder not in RANK:
                            continue
                        if RANK[folder] > RANK[layer]:
                            faults.append(f"{rel}:{no}: includes {target}, a higher layer ({folder} above {layer})")
                        if module(target) != module(rel):
                            edges.setdefault(module(rel), set()).add(module(target))

    # Cycles between modules: depth-first search, each cycle reported once by its members.
    seen_cycles = set()
    state = {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):]
                key = frozenset(cycle)
                if key not in seen_cycles:
                    seen_cycles.add(key)
                    faults.append("cycle: " + " -> ".join(cycle + [nxt]))
            elif state.get(nxt) is None:
                visit(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if state.get(node) is None:
            visit(node, [])

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} offence(s) against the layer order " + " < ".join(LAYERS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
