#!/usr/bin/env bash
# Builds the bench preset, runs every bench executable with interleaved
# repetitions and prints one table: our throughput, each peer's, and the
# ratio ours / peer from the same run (medians).
#
#   bench/run.sh [REPETITIONS]     (default 9; each run takes a few minutes)
#
# Results stay in <build>/results (JSON and the console log of each
# executable); the build directory is build/bench, or BENCH_BUILD_DIR. The demo scene draws on the test display: an X server that
# is already there, or an Xvfb started for the run. A step that fails (the
# build, an executable, a side without a figure) shows its output and ends
# the script with status 1; `bench/run.sh 1` is the quick check CI runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/common.sh

repetitions="${1:-9}"
build="${BENCH_BUILD_DIR:-build/bench}"
# Absolute, since the demo bench runs in the demo's data directory.
case "$build" in /*) ;; *) build="$root/$build" ;; esac
install_missing_packages

mkdir -p "$build"
# Runs one step with its output in a log, which is shown when the step fails.
step() {
    local log="$build/$1.log"
    shift
    if ! "$@" >"$log" 2>&1; then
        echo "bench/run.sh: failed: $*" >&2
        tail -n 60 "$log" >&2
        echo "(whole output in $log)" >&2
        exit 1
    fi
}
step configure cmake --preset bench -B "$build"
step build cmake --build "$build" -j4

results="$build/results"
rm -rf "$results"
mkdir -p "$results"

# The archives and unar's output go to memory when the machine offers it,
# so that both sides of a RAR comparison write to the same fast place.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

ensure_display
trap stop_display EXIT

common=(--benchmark_repetitions="$repetitions"
        --benchmark_enable_random_interleaving=true
        --benchmark_min_time=0.2)
for area in images archives mesh demo models animation render; do
    echo "Running bench_$area ..." >&2
    # What the executable registers: every one must come back with a figure.
    step "list-$area" "$build/bench/bench_$area" --benchmark_list_tests=true
    cp "$build/list-$area.log" "$results/$area.list"
    "$build/bench/bench_$area" "${common[@]}" \
        --benchmark_out="$results/$area.json" --benchmark_out_format=json \
        >"$results/$area.log" 2>&1 || {
            echo "bench_$area failed; see $results/$area.log" >&2
            tail -n 20 "$results/$area.log" >&2
            exit 1
        }
done

# The table, then a failure if any side failed or gave no figure.
python3 bench/table.py --check "$results"/{images,archives,mesh,demo,models,animation,render}.json
