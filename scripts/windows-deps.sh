#!/usr/bin/env bash
# Builds the libraries that Debian ships for Linux only (freeglut, libpng,
# libjpeg-turbo, libdeflate, libzstd, meshoptimizer, Draco) for
# x86_64-w64-mingw32, from Debian's
# own source packages of the versions installed natively, into
# build/windows-deps/<key>/ and points build/windows-deps/current at it. The
# header-only libraries the model readers use (tinyobjloader, tinygltf,
# nlohmann-json, stb) are copied there from their installed Debian packages,
# as the host's /usr/include must not reach a cross build.
# The key is a hash of the native versions, of this script and of the
# toolchain file: a folder that is already complete is reused, and any change
# of the three gives a new one. zlib comes from libz-mingw-w64-dev, GoogleTest
# from the sources of Debian's googletest package (the Windows build compiles
# those itself).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
script="$root/scripts/windows-deps.sh"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$root/build/windows-deps"
jobs=${JOBS:-$(nproc)}

fail() {
    echo "windows-deps: $*" >&2
    exit 1
}

# native -dev package -> source package and version, e.g. "libpng1.6 1.6.39-2+deb12u4"
source_of() {
    dpkg-query -W -f='${source:Package} ${source:Version}' "$1" 2>/dev/null ||
        fail "the native package $1 is not installed (scripts/debian-packages.txt lists it; ./test.sh installs what is missing)"
}

packages=(freeglut3-dev libpng-dev libjpeg62-turbo-dev libdeflate-dev libzstd-dev libmeshoptimizer-dev libdraco-dev)
header_packages=(libtinyobjloader-dev libtinygltf-dev nlohmann-json3-dev libstb-dev)
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    fail "the MinGW-w64 compiler is not installed (g++-mingw-w64-x86-64-posix)"
command -v dpkg-source >/dev/null ||
    fail "dpkg-source is not installed (dpkg-dev), which unpacks the source packages"
installed=()
for pkg in "${packages[@]}"; do
    installed+=("$(source_of "$pkg")")
done
header_versions=()
for pkg in "${header_packages[@]}"; do
    header_versions+=("$pkg $(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null ||
        fail "the native package $pkg is not installed (scripts/debian-packages.txt lists it; ./test.sh installs what is missing)")")
done
key=$({ printf '%s\n' "${installed[@]}" "${header_versions[@]}"; cat "$script" "$toolchain"; } |
      sha256sum | cut -c1-16)
prefix="$deps/$key"

# One run at a time: a second one (./test.sh --windows beside ./demo.sh
# --windows) waits, then finds the folder the first one made.
mkdir -p "$deps"
exec 9>"$deps/.lock"
if ! flock -n 9; then
    echo "Waiting for another run of scripts/windows-deps.sh to finish"
    flock 9
fi
if [ -f "$prefix/.complete" ]; then
    ln -sfn "$key" "$deps/current"
    echo "Windows libraries: $prefix (cached)"
    exit 0
fi

# A private apt configuration whose only lists are deb-src twins of the
# machine's own configured sources, so nothing of the system's apt state
# changes and no archive is named here. apt's own locks stay off: they
# would touch the system's lock files, and the lock above already keeps
# every other run of this script out of the folder.
apt_dir="$deps/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)
echo "Fetching the source lists for the Windows libraries"
apt-get "${apt_options[@]}" -qq update


# Fetches the source of the installed version, or when the archive no longer
# serves that one (a point release replaced it), the newest of the same
# upstream version that it does serve. Prints the version fetched.
fetch_source() {
    local name=$1 installed=$2 version
    local candidates
    candidates=$(apt-cache "${apt_options[@]}" showsrc --only-source "$name" 2>/dev/null |
                 sed -n 's/^Version: //p' | sort -u |
                 while read -r version; do
                     [ "${version%-*}" = "${installed%-*}" ] && echo "$version"
                 done | sort -r -V)
    for version in "$installed" $candidates; do
        if (cd "$work" && apt-get "${apt_options[@]}" -qq source --only-source "$name=$version" >/dev/null 2>&1); then
            echo "$version"
            return 0
        fi
    done
    fail "no source package of $name $installed could be fetched (are deb-src lines reachable for the machine's apt sources?)"
}

work="$deps/work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
sources=()
for entry in "${installed[@]}"; do
    name=${entry% *}
    version=$(fetch_source "$name" "${entry#* }") || exit 1
    echo "Fetched the source of $name $version"
    sources+=("$name $version")
done

# The folder a source package unpacked into, e.g. libpng1.6-1.6.39.
source_dir() {
    local dir
    dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
    [ -n "$dir" ] && [ -n "$(ls -A "$dir")" ] ||
        fail "the source package $1 was fetched but unpacked nothing into $work (is dpkg-dev installed?)"
    echo "$dir"
}

# Runs one step with its output in a log, which is shown if the step fails.
logged() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "failed: $* (whole output in $log)"
    fi
}

cmake_build() {
    local name=$1 src=$2
    shift 2
    logged "$work/$name-configure.log" cmake -S "$src" -B "$work/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DDEMOKIT_WINDOWS_DEPS="$prefix" \
        "$@"
    logged "$work/$name-build.log" cmake --build "$work/build-$name" -j "$jobs"
    logged "$work/$name-install.log" cmake --install "$work/build-$name"
}

echo "Building freeglut, libpng, libjpeg-turbo, libdeflate, libzstd, meshoptimizer and Draco for Windows"
src=$(source_dir freeglut)
cmake_build freeglut "$src" \
    -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
    -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
src=$(source_dir libpng1.6)
cmake_build libpng "$src" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
src=$(source_dir libjpeg-turbo)
cmake_build libjpeg-turbo "$src" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# zstd's CMake build lives below its build/ folder. Its package gives the
# target zstd::libzstd_static, as Debian's native one does beside the
# shared one; the readers only decompress, on the calling thread.
src=$(source_dir libzstd)
[ -f "$src/build/cmake/CMakeLists.txt" ] || fail "no build/cmake/CMakeLists.txt in the zstd source $src"
cmake_build libzstd "$src/build/cmake" \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF

# meshoptimizer's library alone (gltfpack and the demo stay off); its
# package gives meshoptimizer::meshoptimizer, as Debian's native one does.
src=$(source_dir meshoptimizer)
cmake_build meshoptimizer "$src" \
    -DMESHOPT_BUILD_SHARED_LIBS=OFF -DMESHOPT_BUILD_GLTFPACK=OFF -DMESHOPT_BUILD_DEMO=OFF

# Draco's library alone: its install step also wants the encoder and
# decoder tools, so the static library, its headers and the generated
# draco_features.h are copied by hand (cmake/FindDraco.cmake finds them by
# their names).
src=$(source_dir draco)
logged "$work/draco-configure.log" cmake -S "$src" -B "$work/build-draco" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DDRACO_TESTS=OFF -DDRACO_JS_GLUE=OFF
logged "$work/draco-build.log" cmake --build "$work/build-draco" --target draco_static -j "$jobs"
install -D -m 644 "$work/build-draco/libdraco.a" "$prefix/lib/libdraco.a"
(cd "$src/src" && find draco -name '*.h' -exec install -D -m 644 {} "$prefix/include/{}" \;)
install -D -m 644 "$work/build-draco/draco/draco_features.h" "$prefix/include/draco/draco_features.h"

# This libdeflate has no CMake build of its own; its Makefile knows MinGW and
# names the static library in the Windows way.
deflate_src=$(source_dir libdeflate)
logged "$work/libdeflate-build.log" \
    make -C "$deflate_src" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    libdeflatestatic.lib
install -D -m 644 "$deflate_src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
install -D -m 644 "$deflate_src/libdeflate.h" "$prefix/include/libdeflate.h"

# The header-only libraries, as their packages install them: their headers
# and the architecture-independent CMake packages (nlohmann_json's).
# tinyobjloader's and tinygltf's own CMake packages name Linux shared
# libraries and stay behind.
for pkg in "${header_packages[@]}"; do
    dpkg-query -L "$pkg" | grep -E '^/usr/(include|share/cmake)/.+\.(h|hpp|cmake)$' |
        while read -r file; do
            if [ -f "$file" ]; then install -D -m 644 "$file" "$prefix/${file#/usr/}"; fi
        done
done
[ -f "$prefix/include/tiny_gltf.h" ] && [ -f "$prefix/include/tiny_obj_loader.h" ] &&
    [ -f "$prefix/include/nlohmann/json.hpp" ] && [ -f "$prefix/include/stb/stb_image.h" ] ||
    fail "the header-only libraries did not all reach $prefix/include"

printf '%s\n' "${sources[@]}" "${header_versions[@]}" >"$prefix/sources.txt"
rm -rf "$work" "$apt_dir"
touch "$prefix/.complete"
ln -sfn "$key" "$deps/current"
echo "Windows libraries: $prefix"
