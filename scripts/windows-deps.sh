#!/usr/bin/env bash
# Builds the libraries that Debian ships for Linux only (freeglut, libpng,
# libjpeg-turbo, libdeflate) for x86_64-w64-mingw32, from Debian's own source
# packages of the versions installed natively, into
# build/windows-deps/<versions>/ and points build/windows-deps/current at it.
# A folder that is already complete is reused; new native versions give a new
# folder. zlib comes from libz-mingw-w64-dev, GoogleTest from the sources of
# Debian's googletest package (the Windows build compiles those itself).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$root/build/windows-deps"
jobs=${JOBS:-$(nproc)}

# native -dev package -> source package and version, e.g. "libpng1.6 1.6.39-2+deb12u4"
source_of() {
    dpkg-query -W -f='${source:Package} ${source:Version}' "$1"
}

packages=(freeglut3-dev libpng-dev libjpeg62-turbo-dev libdeflate-dev)
installed=()
key=""
for pkg in "${packages[@]}"; do
    entry=$(source_of "$pkg")
    installed+=("$entry")
    version=${entry#* }
    key+="${key:+_}${entry% *}-${version#*:}"
done
prefix="$deps/$key"
if [ -f "$prefix/.complete" ]; then
    ln -sfn "$key" "$deps/current"
    echo "Windows libraries: $prefix (cached)"
    exit 0
fi

# A private apt configuration whose only lists are deb-src twins of the
# machine's own configured sources, so nothing of the system's apt state
# changes and no archive is named here.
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
    echo "No source package of $name $installed could be fetched" >&2
    return 1
}

work="$deps/work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
sources=()
for entry in "${installed[@]}"; do
    name=${entry% *}
    version=$(fetch_source "$name" "${entry#* }")
    echo "Fetched the source of $name $version"
    sources+=("$name $version")
done

source_dir() {
    find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

cmake_build() {
    local name=$1 src=$2
    shift 2
    cmake -S "$src" -B "$work/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DDEMOKIT_WINDOWS_DEPS="$prefix" \
        "$@" >"$work/$name-configure.log"
    cmake --build "$work/build-$name" -j "$jobs" >"$work/$name-build.log"
    cmake --install "$work/build-$name" >"$work/$name-install.log"
}

echo "Building freeglut, libpng, libjpeg-turbo and libdeflate for Windows"
cmake_build freeglut "$(source_dir freeglut)" \
    -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
    -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
cmake_build libpng "$(source_dir libpng1.6)" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
cmake_build libjpeg-turbo "$(source_dir libjpeg-turbo)" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# This libdeflate has no CMake build of its own; its Makefile knows MinGW and
# names the static library in the Windows way.
deflate_src=$(source_dir libdeflate)
make -C "$deflate_src" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    libdeflatestatic.lib >"$work/libdeflate-build.log"
install -D -m 644 "$deflate_src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
install -D -m 644 "$deflate_src/libdeflate.h" "$prefix/include/libdeflate.h"

printf '%s\n' "${sources[@]}" >"$prefix/sources.txt"
rm -rf "$work" "$apt_dir"
touch "$prefix/.complete"
ln -sfn "$key" "$deps/current"
echo "Windows libraries: $prefix"
