#!/usr/bin/env python3
"""Prints one Markdown table from the JSON files of the bench executables.

Benchmarks named "<case>/<side>" (bench/BenchCase.h) carry the work of one
iteration ("work" counter, unit in the label), the clock their time comes
from ("clock": 0 the thread's processor time, 1 a time the side measured
itself, 2 wall-clock time) and, for a peer, the least ratio ours / peer
wanted ("target"). Every side whose name starts with "ours" is put beside
every other side of its case; a target on such a side holds for its rows in
place of the peers'. Plain benchmarks "<family>/<size>" that count
items per second (bench/MeshBench.cpp) get their time per item beside the
family's smallest size, which it should stay close to.

Figures are medians over the repetitions; when a run has no repetitions the
single run is used.

With --check, each <area>.json may have an <area>.list beside it (the
executable's --benchmark_list_tests output): the script then ends with
status 1 when a listed benchmark has no figure in the JSON or any side
failed, after printing the table.
"""

import json
import re
import sys

# Time per face may grow at most threefold from a thousand faces to a million:
# about what a table outgrowing the caches costs, where an n log n method
# would add another 2x and the quadratic scan a thousandfold.
FLAT_TARGET = 1 / 3


def load(paths):
    """Names in registration order, and name -> run with the median
    preferred (repetitions run interleaved, so the file's order is not the
    registration order)."""
    runs = {}
    place = {}
    for file_index, path in enumerate(paths):
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            place.setdefault(b.get("run_name", b["name"]),
                             (file_index, b.get("family_index", 0), b.get("per_family_instance_index", 0)))
            if b.get("error_occurred"):
                runs[b.get("run_name", b["name"])] = dict(b, failed=True)
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                name = b["run_name"]
                runs[name] = b
            else:
                name = b.get("run_name", b["name"])
                runs.setdefault(name, b)
    return sorted(runs, key=lambda name: place[name]), runs


def clean(name):
    return re.sub(r"(/(real_time|manual_time|min_time:[0-9.]+))+$", "", name)


def seconds(run):
    """Seconds per iteration on the side's own clock."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
    clock = run.get("clock", 0)
    return (run["real_time"] if clock else run["cpu_time"]) * scale


def rate_text(rate, unit):
    if unit == "MB peak":
        return f"{1 / rate:,.0f} MB peak"
    if unit == "file":
        return f"{1000 / rate:.1f} ms"
    if unit == "frame":
        return f"{rate:.1f} fps"
    if unit == "item":
        return f"{1e9 / rate:.1f} ns/face"
    return f"{rate:,.0f} {unit}/s" if rate >= 100 else f"{rate:.1f} {unit}/s"


def target_text(target, unit):
    """The least ratio wanted, and for the model rows what it means in their
    own terms: a time or a peak within some factor of the peer's, some
    factor faster, or within a budget."""
    text = f">= {target:.2f}"
    if unit not in ("face", "MB peak", "file"):
        return text
    what = "peak" if unit == "MB peak" else "time"
    if unit in ("MB peak", "file") and target == 1:
        return f"{text} ({what} within the budget)"
    if target < 1:
        return f"{text} ({what} within {1 / target:.1f}x)"
    return f"{text} ({target:.1f}x {'less' if unit == 'MB peak' else 'faster'})"


def main(paths):
    order, runs = load(paths)
    cases = {}   # case -> list of (side, run)
    families = {}  # family -> list of (size, run)
    for name in order:
        run = runs[name]
        parts = clean(name).split("/")
        if "work" in run or run.get("failed") and not parts[-1].isdigit():
            case, side = "/".join(parts[:-1]), parts[-1]
            cases.setdefault(case, []).append((side, run))
        elif "items_per_second" in run or run.get("failed"):
            if len(parts) == 2 and parts[1].isdigit():
                families.setdefault(parts[0], []).append((int(parts[1]), run))

    rows = []
    processes = []
    for case, sides in cases.items():
        ours = [(s, r) for s, r in sides if s.startswith("ours")]
        peers = [(s, r) for s, r in sides if not s.startswith("ours")]
        for side, run in sides:
            if run.get("clock") == 1 and not run.get("failed") and run.get("label") not in ("MB peak", "file"):
                processes.append((case, side, run))
        for our_side, our in ours:
            label = case if our_side == "ours" else f"{case}, {our_side[5:].strip(' ()')}"
            if our.get("failed"):
                rows.append([label, "failed: " + our.get("error_message", ""), "", "", "", "", ""])
                continue
            unit = our.get("label", "")
            our_rate = our["work"] / seconds(our)
            if not peers:
                rows.append([label, rate_text(our_rate, unit), "", "", "", "", ""])
            for peer_side, peer in peers:
                if peer.get("failed"):
                    rows.append([label, rate_text(our_rate, unit), peer_side,
                                 "failed: " + peer.get("error_message", ""), "", "", ""])
                    continue
                peer_rate = peer["work"] / seconds(peer)
                ratio = our_rate / peer_rate
                target = our.get("target") or peer.get("target", 0)
                rows.append([label, rate_text(our_rate, unit), peer_side,
                             rate_text(peer_rate, unit), f"{ratio:.2f}",
                             target_text(target, unit) if target else "",
                             ("yes" if ratio >= target else "NO") if target else ""])
    for family, sizes in families.items():
        sizes.sort()
        base_size, base = sizes[0]
        for size, run in sizes:
            label = f"{family} {size:,} faces"
            if run.get("failed") or base.get("failed"):
                rows.append([label, "failed", "", "", "", "", ""])
                continue
            ratio = run["items_per_second"] / base["items_per_second"]
            rows.append([label, rate_text(run["items_per_second"], "item"),
                         f"same at {base_size:,} faces", rate_text(base["items_per_second"], "item"),
                         f"{ratio:.2f}", f">= {FLAT_TARGET:.2f}",
                         "yes" if ratio >= FLAT_TARGET else "NO"])

    header = ["Case", "Ours", "Peer", "Peer's", "Ours / peer", "Target", "Met"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    if processes:
        print()
        print("Whole processes (processor time is user + system of the child):")
        print()
        print("| Case | Process | Wall-clock | Processor |")
        print("|------|---------|------------|-----------|")
        for case, side, run in processes:
            print(f"| {case} | {side} | {run.get('wall', 0):.2f} s | {seconds(run):.2f} s |")


def check(paths):
    """Problems with a run: benchmarks registered but absent, sides failed."""
    problems = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        present = set()
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            present.add(name)
            if b.get("error_occurred"):
                problems.append(f"{name}: failed: {b.get('error_message', '')}")
        listing = re.sub(r"\.json$", ".list", path)
        try:
            with open(listing) as f:
                listed = [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            continue
        problems += [f"{name}: no figure" for name in listed if name not in present]
    return problems


if __name__ == "__main__":
    arguments = sys.argv[1:]
    checking = "--check" in arguments
    paths = [a for a in arguments if a != "--check"]
    main(paths)
    if checking:
        problems = check(paths)
        for problem in problems:
            print("bench: " + problem, file=sys.stderr)
        sys.exit(1 if problems else 0)
