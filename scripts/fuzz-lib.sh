# Shared by fuzz-smoke.sh and fuzz-campaign.sh (sourced, not run): builds the
# fuzz preset, fuzzes one target with a number of workers, and prints one
# table of what each target did, from libFuzzer's own final statistics.

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Builds the targets and prints their paths, one a line.
fuzz_build_targets() {
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" >&2
    find build/fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort
}

# fuzz_target BINARY SECONDS WORKERS WORK
# Replays the seed corpus, then runs WORKERS fuzzing processes on one shared
# corpus under WORK/NAME for SECONDS. Leaves WORK/NAME.row with
# "name executions crashes" and WORK/NAME.log with every process's output.
# Fails when the replay fails or a worker finds a crash, leak or timeout.
fuzz_target() {
    local binary=$1 seconds=$2 workers=$3 work=$4
    local name=${binary##*/fuzz_}
    local corpus="$work/$name" artifacts="$work/artifacts-$name"
    local log="$work/$name.log"
    mkdir -p "$corpus" "$artifacts"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    if ! "$binary" -runs=0 "$corpus" >"$log" 2>&1; then
        echo "FAIL $name: corpus replay"; tail -n 40 "$log"
        echo "$name 0 1" >"$work/$name.row"
        return 1
    fi
    local i pids=() status=0
    for ((i = 0; i < workers; i++)); do
        "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log.$i" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
    done
    local executions
    executions=$(cat "$log".* | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
    local crashes
    crashes=$(find "$artifacts" -type f | wc -l)
    cat "$log".* >>"$log"
    rm -f "$log".*
    echo "$name $executions $crashes" >"$work/$name.row"
    if [ $status -ne 0 ]; then
        echo "FAIL $name: fuzzing"; grep -h -A 30 -E '^==[0-9]+==ERROR|^SUMMARY|deadly signal|Timeout|leak' "$log" | head -n 60
        return 1
    fi
}

# fuzz_table SECONDS WORK CORPUS_ROOT BINARY...
# One row a target: executions, executions per second over SECONDS, and the
# entries, edges and features of its corpus under CORPUS_ROOT (libFuzzer's
# own count when it replays that corpus).
fuzz_table() {
    local seconds=$1 work=$2 root=$3
    shift 3
    printf '| %-12s | %12s | %9s | %7s | %8s | %8s | %7s |\n' target executions "exec/s" corpus edges features crashes
    printf '|%s|%s:|%s:|%s:|%s:|%s:|%s:|\n' -------------- ------------- ---------- -------- --------- --------- --------
    local binary name executions crashes inited
    for binary in "$@"; do
        name=${binary##*/fuzz_}
        read -r _ executions crashes <"$work/$name.row"
        inited=$("$binary" -runs=0 "$root/$name" 2>&1 | grep -E '#[0-9]+[[:space:]]+(INITED|DONE)' | tail -n 1 || true)
        printf '| %-12s | %12s | %9s | %7s | %8s | %8s | %7s |\n' "$name" "$executions" \
            "$((executions / (seconds > 0 ? seconds : 1)))" \
            "$(find "$root/$name" -type f | wc -l)" \
            "$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$inited")" \
            "$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$inited")" "$crashes"
    done
}
