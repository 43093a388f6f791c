#!/usr/bin/env bash
# Runs one test program of the sanitizer build. LeakSanitizer's own tracer
# thread now and then crashes while it stops the threads of a process that
# has already passed ("Tracer caught signal 11", then "LeakSanitizer has
# encountered a fatal error"): a fault of the sanitizer on a loaded machine,
# not of the program. Such a run, and only such a run, is made once more.
log=$(mktemp)
"$@" 2>"$log"
status=$?
cat "$log" >&2
if [ $status -ne 0 ] && grep -q 'Tracer caught signal' "$log" \
        && grep -q 'LeakSanitizer has encountered a fatal error' "$log"; then
    echo "lsan-retry: LeakSanitizer's tracer crashed after the run; running it again" >&2
    "$@"
    status=$?
fi
rm -f "$log"
exit $status
