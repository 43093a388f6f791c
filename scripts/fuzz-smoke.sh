#!/usr/bin/env bash
# Builds the fuzz preset, replays every target's seed corpus, then fuzzes each
# target for the given number of seconds (all targets at once). Any crash,
# leak, timeout or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

targets=$(find build/fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then
    echo "no fuzz targets"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
    local binary=$1 seconds=$2 work=$3
    local name=${binary##*/fuzz_}
    local seeds="fuzz/corpus/$name"
    local corpus="$work/$name"
    mkdir -p "$corpus" "$work/artifacts-$name"
    [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
    local log="$work/$name.log"
    if ! "$binary" -runs=0 "$corpus" >"$log" 2>&1; then
        echo "FAIL $name: corpus replay"; tail -n 40 "$log"; return 1
    fi
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
            -artifact_prefix="$work/artifacts-$name/" "$corpus" >>"$log" 2>&1; then
        echo "FAIL $name: fuzzing"; tail -n 60 "$log"; return 1
    fi
    echo "ok   $name: $(grep -c . <(ls "$corpus")) inputs in corpus"
}
export -f run_target

failed=0
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$work" || failed=1
count=$(printf '%s\n' $targets | wc -l)
if [ $failed -ne 0 ]; then
    echo "fuzz smoke: failures among $count targets"
    exit 1
fi
echo "fuzz: $count passed, 0 failed"
