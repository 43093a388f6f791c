#!/usr/bin/env bash
# Builds the fuzz preset, replays every target's seed corpus, then fuzzes each
# target for the given number of seconds (one process each, as many at once
# as JOBS says, default every core) and prints what each did. Any crash,
# leak, timeout or sanitizer report fails the run. The seed corpora are not changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-lib.sh
seconds=${1:-30}

mapfile -t targets < <(fuzz_build_targets)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export -f fuzz_target

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'fuzz_target "$@"' _ {} "$seconds" 1 "$work" || failed=1
fuzz_table "$seconds" "$work" "$work" "${targets[@]}"
count=${#targets[@]}
if [ $failed -ne 0 ]; then
    echo "fuzz smoke: failures among $count targets"
    exit 1
fi
echo "fuzz: $count passed, 0 failed"
