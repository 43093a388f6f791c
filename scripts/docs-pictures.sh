#!/usr/bin/env bash
# Draws the pictures of docs/ from the code and the tree, so that each stays
# true: the library layers from the CMake targets, the order in which
# openFile asks its sources, the tangent frame on a textured quad, the row
# order of each image format, a cube map's cross, the chart of the benchmark
# ratios and a screenshot of each example.
#
#   scripts/docs-pictures.sh           writes them into docs/pictures/
#   scripts/docs-pictures.sh --check   draws them all, then fails when a text
#                                      picture (the dot sources, the chart)
#                                      differs from the committed one (the
#                                      GL pictures and graphviz's drawings
#                                      are drawn again without a comparison)
#
# Uses the default build (DOCS_BUILD_DIR, default build/default), building
# what it needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

check=0
case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *) echo "usage: $0 [--check]"; exit 2 ;;
esac

build=${DOCS_BUILD_DIR:-build/default}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
install_missing_packages
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset default -B "$build" >/dev/null
fi
cmake --build "$build" -j "${DOCS_JOBS:-2}" --target docpictures demokit-texview demokit-meshview demo >/dev/null

out="$PWD/build/docs-pictures"
rm -rf "$out"
mkdir -p "$out/work"
work="$out/work"
font=DejaVu-Sans

# (a) The libraries and their links, from CMake's own graph of the targets.
cmake "$build" --graphviz="$work/graph/targets.dot" >/dev/null
python3 scripts/docs/layers.py "$work/graph/targets.dot" >"$out/layers.dot"
dot -Tsvg "$out/layers.dot" >"$out/layers.svg"

# (b) openFile's order, measured: the same names on disk and in three sources.
mkdir -p "$work/lookup/zip" "$work/lookup/folder"
(cd "$work/lookup" && "$build/tests/docs/docpictures" lookup "$work/lookup" "$out/file-lookup.dot" >/dev/null)
dot -Tsvg "$out/file-lookup.dot" >"$out/file-lookup.svg"

# (c) The tangent frame: a map whose u grows to the right (red) and v upwards
# (green), with its axes written on it.
convert -size 256x256 xc: -channel R -fx 'i/w' -channel G -fx '1-j/h' -channel B -fx '0.25' +channel -depth 8 \
    -font "$font" -pointsize 22 -fill white -annotate +150+245 '+u' -annotate +10+128 '+v' \
    "$work/uv.png"
"$build/tests/docs/docpictures" frame "$work/uv.png" "$work/frame.png"
convert "$work/frame.png" -font "$font" -pointsize 15 -gravity south -background white -splice 0x26 \
    -annotate +0+5 'red: tangent t (+u)    green: binormal b (+v)    blue: normal n' "$out/tangent-frame.png"

# (d) Row order: one picture with TOP written at its top in every format
# ImageMagick writes, each decoded by the framework and drawn with its row 0
# at the top.
mkdir -p "$work/rows"
convert -size 96x64 gradient:'#f0c040-#305090' -font "$font" -pointsize 18 -fill black \
    -gravity north -annotate +0+4 TOP -gravity south -fill white -annotate +0+4 bottom "$work/rows/source.png"
formats=(tga bmp png jpg dds hdr)
for format in "${formats[@]}"; do
    case "$format" in
        dds) convert "$work/rows/source.png" -define dds:compression=none -define dds:mipmaps=0 "$work/rows/picture.$format" ;;
        # Without an orientation ImageMagick 6 stores the top row first under
        # TGA's bottom-left flag, which every other reader turns over.
        tga) convert "$work/rows/source.png" -orient TopLeft "$work/rows/picture.$format" ;;
        *) convert "$work/rows/source.png" "$work/rows/picture.$format" ;;
    esac
done
tiles=()
while read -r name first width height layout; do
    raw=(-size "${width}x$height" -depth 8)
    case "$layout" in
        rgb-half) raw=(-size "${width}x$height" -depth 16 -define quantum:format=floating-point); layout=rgb ;;
    esac
    convert "${raw[@]}" "$layout:$work/rows/$name.raw" -depth 8 "$work/rows/$name.png"
    tiles+=(-label "${name#picture.}\nrow 0: the $first" "$work/rows/$name.png")
done < <("$build/tests/docs/docpictures" rows "$work/rows" "${formats[@]/#/$work/rows/picture.}" || echo failed)
if [ ${#tiles[@]} -ne $((3 * ${#formats[@]})) ]; then
    echo "docs-pictures: the decoders did not read every row-order picture" >&2
    exit 1
fi
montage -font "$font" -pointsize 13 "${tiles[@]}" -tile "${#formats[@]}x1" -geometry +18+6 "$work/rows.png"
convert "$work/rows.png" -font "$font" -pointsize 13 -gravity north -background white -splice 0x22 \
    -annotate +0+4 'Each decoded image drawn with its row 0 at the top: the source picture has TOP at its top' \
    "$out/row-order.png"

# (e) A cube map's cross: six faces made by ImageMagick, written as one DDS
# cube map, shown by demokit-texview.
faces=()
for face in '+X:#c03030' '-X:#602020' '+Y:#30a030' '-Y:#205020' '+Z:#3050c0' '-Z:#203060'; do
    convert -size 64x64 "xc:${face#*:}" -font "$font" -pointsize 22 -fill white -gravity center \
        -annotate +0+0 "${face%%:*}" -gravity north -pointsize 10 -annotate +0+2 top "$work/face${#faces[@]}.png"
    faces+=("$work/face${#faces[@]}.png")
done
python3 scripts/docs/cube-dds.py "$work/cube.dds" "${faces[@]}"
"$build/examples/demokit-texview" --headless --size 512x384 --screenshot "$out/cube-cross.png" "$work/cube.dds" >/dev/null

# (f) The benchmark ratios of the table in docs/benchmarks.md.
python3 scripts/docs/bench-chart.py docs/benchmarks.md >"$out/bench-ratios.svg"

# (g) The examples' own screenshots.
(cd "$build/demo" && "$build/examples/demokit-texview" --headless --size 384x384 \
    --screenshot "$out/texview.png" Fieldstone.tga >/dev/null)
scripts/docs/plinth-model.sh "$work/model" "$build/demo"
(cd "$work/model" && "$build/examples/demokit-meshview" --headless --size 640x400 \
    --screenshot "$out/meshview-model.png" box.obj >/dev/null)
# The shapes need the fixed-function pipeline of a window.
ensure_display
trap stop_display EXIT
(cd "$build/demo" && "$build/examples/demokit-meshview" --size 800x400 \
    --screenshot "$out/meshview.png" >/dev/null)

rm -rf "$work"
status=0
for picture in "$out"/*; do
    name=$(basename "$picture")
    # The pictures graphviz draws follow the fonts the machine has, so
    # those are compared through their dot sources; the chart is text of
    # our own.
    case "$name" in
        *.dot|bench-ratios.svg)
            if [ $check -eq 1 ] && ! cmp -s "$picture" "docs/pictures/$name"; then
                echo "docs/pictures/$name is not what scripts/docs-pictures.sh draws now:"
                diff "docs/pictures/$name" "$picture" | head -n 20 || true
                status=1
            fi ;;
    esac
done
if [ $check -eq 0 ]; then
    mkdir -p docs/pictures
    cp "$out"/* docs/pictures/
    echo "docs/pictures: $(ls "$out" | wc -l) pictures"
elif [ $status -eq 0 ]; then
    echo "docs/pictures: the text pictures match; all drawn again in $out"
else
    echo "Run scripts/docs-pictures.sh and commit docs/pictures."
fi
exit $status
