#!/usr/bin/env python3
"""bench-chart.py PAGE.md: prints an SVG bar chart of the ratios ours / peer
of the first bench table on the page (the one with an "Ours / peer"
column), on a logarithmic axis, each bar's target marked; bars that meet
their target are blue, those that miss it red, rows without one grey."""

import math
import re
import sys

rows = []
header = None
for line in open(sys.argv[1]):
    cells = [c.strip() for c in line.strip().strip('|').split('|')]
    if line.startswith('|') and 'Ours / peer' in cells and header is None:
        header = cells
        continue
    if header is None:
        continue
    if not line.startswith('|'):
        if rows:
            break
        continue
    if set(line.strip()) <= set('|-: '):
        continue
    row = dict(zip(header, cells))
    target = re.match(r'>= ([0-9.]+)', row.get('Target', ''))
    rows.append((f"{row['Case']} vs {row['Peer']}", float(row['Ours / peer']),
                 float(target.group(1)) if target else None))
if not rows:
    sys.exit('bench-chart.py: no table with an "Ours / peer" column')

low, high = 0.25, 16.0
label_width, plot_width, bar, gap, top = 330, 420, 12, 4, 40
height = top + len(rows) * (bar + gap) + 30


def x(value):
    value = min(max(value, low), high)
    return label_width + plot_width * math.log(value / low) / math.log(high / low)


out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{label_width + plot_width + 20}" height="{height}" '
       'font-family="DejaVu Sans, sans-serif" font-size="10">',
       '<rect width="100%" height="100%" fill="white"/>',
       f'<text x="{label_width}" y="16" font-size="12">ours / peer, logarithmic (above 1: faster than the peer); '
       '| the target</text>']
tick = low
while tick <= high:
    out.append(f'<line x1="{x(tick):.1f}" y1="{top - 8}" x2="{x(tick):.1f}" y2="{height - 24}" '
               f'stroke="{"#333" if tick == 1 else "#ddd"}"/>')
    out.append(f'<text x="{x(tick):.1f}" y="{height - 10}" text-anchor="middle">{tick:g}</text>')
    tick *= 2
for i, (name, ratio, target) in enumerate(rows):
    y = top + i * (bar + gap)
    colour = '#999' if target is None else ('#3a6fb0' if ratio >= target else '#c0392b')
    out.append(f'<text x="{label_width - 6}" y="{y + bar - 2}" text-anchor="end">'
               f'{name.replace("&", "&amp;").replace("<", "&lt;")}</text>')
    out.append(f'<rect x="{x(low):.1f}" y="{y}" width="{x(ratio) - x(low):.1f}" height="{bar}" fill="{colour}"/>')
    out.append(f'<text x="{x(ratio) + 3:.1f}" y="{y + bar - 2}">{ratio:.2f}</text>')
    if target is not None:
        out.append(f'<line x1="{x(target):.1f}" y1="{y - 1}" x2="{x(target):.1f}" y2="{y + bar + 1}" '
                   'stroke="black" stroke-width="2"/>')
out.append('</svg>')
print('\n'.join(out))
