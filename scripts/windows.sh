# Shared by test.sh --windows and demo.sh --windows: the Windows cross build
# and the Wine it runs under. Source it after common.sh.

# Wine keeps its prefix under build/; WINEDEBUG=-all keeps its console quiet
# and the empty overrides keep it from offering to install Mono and Gecko
# while it makes the prefix. Without its debugger a program that crashes
# ends at once, as it would natively, instead of waiting in the debugger.
windows_environment() {
    export WINEPREFIX="$PWD/build/wine-prefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
    # Under Wine, GL is Mesa on the Unix side, which reads the Unix
    # environment the process starts with; a variable the tests set for
    # themselves would not reach it.
    export MESA_SHADER_CACHE_DISABLE=true
}

# Builds the Windows libraries (once per version), configures the windows
# preset and builds the given targets (all without any).
windows_build() {
    scripts/windows-deps.sh
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
}

# Keeps one wineserver running for all the programs that follow and makes
# the prefix before anything runs in parallel in it. Wine's own background
# programs start now, away from any test's output: one started by a test
# would hold that test's output pipes open and its run would never end.
WINESERVER_STARTED=""
start_wine() {
    # A server of an earlier run that is still there serves as well.
    if wineserver --persistent=600 2>/dev/null; then
        WINESERVER_STARTED=1
    fi
    wineboot --init </dev/null >/dev/null 2>&1
}

stop_wine() {
    [ -n "$WINESERVER_STARTED" ] && wineserver --kill 2>/dev/null
    WINESERVER_STARTED=""
}
