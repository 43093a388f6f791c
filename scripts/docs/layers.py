#!/usr/bin/env python3
"""Reads the graph that `cmake --graphviz` writes of the targets and prints
a dot graph of demokit's own libraries alone: one box per demokit::NAME
(the umbrella demokit::demokit left out), an arrow from each library to
each demokit library it links, the libraries that link it above it. Sorted,
so that the same targets always give the same text."""

import re
import sys

text = open(sys.argv[1]).read()
names = {}
for node, label in re.findall(r'"(node\d+)" \[ label = "([^"]*)"', text):
    alias = re.search(r'\(demokit::(\w+)\)', label.replace('\\n', '\n'))
    if alias and alias.group(1) != 'demokit':
        names[node] = alias.group(1)
edges = set()
for tail, head in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
    if tail in names and head in names:
        edges.add((names[tail], names[head]))

print('digraph layers {')
print('    // Drawn by scripts/docs-pictures.sh from the CMake targets; do not edit.')
print('    rankdir=TB;')
print('    node [shape=box, style="rounded,filled", fillcolor="#eef2f8", fontname="DejaVu Sans", fontsize=12];')
print('    edge [color="#55607a", arrowsize=0.7];')
for name in sorted(set(names.values())):
    print(f'    "{name}" [label="demokit::{name}"];')
for tail, head in sorted(edges):
    print(f'    "{tail}" -> "{head}";')
print('}')
