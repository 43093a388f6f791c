# Shared by demo.sh and test.sh: package installation and a display for GL.

packages_file="$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt"

# Installs the packages of debian-packages.txt that are not installed yet.
install_missing_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        case "$pkg" in ""|\#*) continue ;; esac
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$packages_file"
    [ ${#missing[@]} -eq 0 ] && return 0

    local command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        bash -c "$command"
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo bash -c "$command"
    else
        echo "Cannot install packages without root. Run as root:"
        echo "  $command"
        exit 1
    fi
}

# Starts Xvfb when no X display is available; Xvfb picks a free display
# number itself and reports it. Sets DISPLAY and XVFB_PID; the caller stops
# it with stop_display.
XVFB_PID=""
ensure_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    local tries
    for tries in $(seq 100); do
        if [ -s "$number_file" ] && DISPLAY=":$(head -n 1 "$number_file")" xdpyinfo >/dev/null 2>&1; then
            export DISPLAY=":$(head -n 1 "$number_file")"
            rm -f "$number_file"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    echo "Could not start Xvfb"
    exit 1
}

stop_display() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}
