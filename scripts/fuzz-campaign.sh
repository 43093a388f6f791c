#!/usr/bin/env bash
# A fuzzing campaign: fuzzes each target (all, or those named) for SECONDS on
# every core, prints one table from libFuzzer's statistics, and merges what
# was found into fuzz/corpus/<target>/ (-merge=1: only inputs that add
# coverage), so the seed corpora grow with each campaign while staying small.
#   scripts/fuzz-campaign.sh [-p N] SECONDS [TARGET...]
# -p N fuzzes N targets at a time, the cores shared among them (default 1:
# one target after another, each on all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-lib.sh

parallel=1
if [ "${1:-}" = -p ]; then
    parallel=$2
    shift 2
fi
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || ! [[ $parallel =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [-p N] SECONDS [TARGET...]"
    exit 2
fi
seconds=$1
shift

mapfile -t built < <(fuzz_build_targets)
targets=()
if [ $# -eq 0 ]; then
    targets=("${built[@]}")
else
    for name in "$@"; do
        binary=build/fuzz/fuzz/fuzz_$name
        [ -x "$binary" ] || { echo "no fuzz target $name"; exit 2; }
        targets+=("$binary")
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
workers=$(( $(nproc) / parallel ))
[ "$workers" -ge 1 ] || workers=1
export -f fuzz_target

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'fuzz_target "$@"' _ {} "$seconds" "$workers" "$work" || failed=1

# What the workers found joins the seeds: libFuzzer's merge adds to the seed
# folder only the inputs that reach coverage the seeds do not, so the named
# seeds stay as they are and the corpus stays small.
for binary in "${targets[@]}"; do
    name=${binary##*/fuzz_}
    mkdir -p "fuzz/corpus/$name"
    "$binary" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
        "fuzz/corpus/$name" "$work/$name" >"$work/merge-$name.log" 2>&1 ||
        { echo "FAIL $name: merge"; tail -n 20 "$work/merge-$name.log"; failed=1; }
done
fuzz_table "$seconds" "$work" fuzz/corpus "${targets[@]}"
for binary in "${targets[@]}"; do
    name=${binary##*/fuzz_}
    for artifact in "$work/artifacts-$name"/*; do
        [ -e "$artifact" ] || continue
        mkdir -p build/fuzz-artifacts
        cp "$artifact" build/fuzz-artifacts/
        echo "found: build/fuzz-artifacts/${artifact##*/} ($name)"
    done
done
exit $failed
