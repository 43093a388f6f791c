#!/usr/bin/env bash
# plinth-model.sh DIR MAPS: writes DIR/box.obj, a box with the fieldstone
# maps of the folder MAPS standing on a flat, plain plinth, and its MTL.
set -euo pipefail
dir=$1 maps=$2
mkdir -p "$dir"
cp "$maps/Fieldstone.tga" "$maps/Fieldstone-bump.tga" "$dir/"
# One box: corners (x0 y0 z0) to (x1 y1 z1), its six faces with texture
# coordinates, indices from base.
box() {
    local x0=$1 y0=$2 z0=$3 x1=$4 y1=$5 z1=$6 base=$7
    printf 'v %s %s %s\n' "$x0" "$y0" "$z1" "$x1" "$y0" "$z1" "$x1" "$y1" "$z1" "$x0" "$y1" "$z1" \
                          "$x0" "$y0" "$z0" "$x1" "$y0" "$z0" "$x1" "$y1" "$z0" "$x0" "$y1" "$z0"
    local a b c d
    while read -r a b c d; do
        printf 'f %d/1 %d/2 %d/3 %d/4\n' $((base + a)) $((base + b)) $((base + c)) $((base + d))
    done <<'FACES'
1 2 3 4
6 5 8 7
2 6 7 3
5 1 4 8
4 3 7 8
5 6 2 1
FACES
}
{
    echo 'mtllib box.mtl'
    echo 'vt 0 0'; echo 'vt 1 0'; echo 'vt 1 1'; echo 'vt 0 1'
    echo 'o box'; echo 'usemtl stone'
    box -0.6 0 -0.6 0.6 1.2 0.6 0
    echo 'o plinth'; echo 'usemtl plain'
    box -1.2 -0.2 -1.2 1.2 0 1.2 8
} >"$dir/box.obj"
cat >"$dir/box.mtl" <<'MTL'
newmtl stone
Kd 1 1 1
Ks 0.2 0.2 0.2
Ns 60
map_Kd Fieldstone.tga
norm Fieldstone-bump.tga
newmtl plain
Kd 0.55 0.5 0.45
Ks 0.05 0.05 0.05
Ns 10
MTL
