#include "tests/model/ObjFixtures.h"

const std::vector<ObjFixture>& objFixtures()
{
    static const std::vector<ObjFixture> fixtures = {
        // A hexagon and a pentagon with texture coordinates and normals.
        { "ngons", "ngons.obj",
          { { "ngons.obj", "mtllib ngons.mtl\n"
                           "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 2 2 0\nv 0 2 0\nv -1 1 0\n"
                           "v 0 0 1\nv 1 0 1\nv 1.3 1 1\nv 0.5 1.6 1\nv -0.3 1 1\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nvt 0.2 0.8\n"
                           "vn 0 0 1\n"
                           "usemtl stone\n"
                           "f 1/1/1 2/2/1 3/3/1 4/4/1 5/5/1 6/6/1\n"
                           "f 7/1/1 8/2/1 9/3/1 10/4/1 11/5/1\n" },
            { "ngons.mtl", "newmtl stone\nKd 0.5 0.25 1\nmap_Kd stone.png\n" } } },
        // Concave polygons: an arrow whose fan from its first corner would
        // leave it, and a comb standing in the x-z plane.
        { "concave", "concave.obj",
          { { "concave.obj", "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\n"
                             "v 0 0 5\nv 1 0 5\nv 1 0 7\nv 2 0 7\nv 2 0 5\nv 3 0 5\nv 3 0 7\nv 4 0 7\nv 4 0 4\nv 0 0 4\n"
                             "f 4 5 1 2 3\n"
                             "f 15 14 13 12 11 10 9 8 7 6\n" } } },
        // Relative indices, counted back from the last vertex read so far.
        { "relative", "relative.obj",
          { { "relative.obj", "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "f -4/-4 -3/-3 -2/-2 -1/-1\n"
                              "o second\nv 5 0 0\nv 6 0 0\nv 6 1 2\n"
                              "f -3 -2 -1\n"
                              "f -7 -6 -1\n" } } },
        // A box without normals: its sides in smoothing group 1, top and
        // bottom flat (s off), one side in group 2.
        { "smoothing", "smoothing.obj",
          { { "smoothing.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                               "s off\nf 1 4 3 2\nf 5 6 7 8\n"
                               "s 1\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"
                               "s 2\nf 4 1 5 8\n" } } },
        // Several libraries (one line naming two, a name with spaces),
        // usemtl before any mtllib, an unknown material, d and Tr, and
        // texture options in front of the names.
        { "materials", "materials.obj",
          { { "materials.obj", "o left\nusemtl red\n"
                               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "f 1/1 2/2 3/3\n"
                               "mtllib first.mtl second.mtl\n"
                               "usemtl glass\nf 1/1 3/3 4/4\n"
                               "o right\nv 3 0 0\nv 4 0 0\nv 4 1 0\n"
                               "usemtl nothing-of-that-name\nf 5 6 7\n"
                               "mtllib my materials.mtl\n"
                               "usemtl tinted\nf 5 7 3\n" },
            { "first.mtl", "newmtl red\nKd 1 0 0\nmap_Kd -s 2 2 1 -o 0.5 0 0 red.png\n"
                           "map_bump -bm 0.5 red-bump.png\nmap_Ks red-spec.png\n" },
            { "second.mtl", "newmtl glass\nKd 0.2 0.4 0.6\nd 0.25\nnorm glass-normal.png\nmap_Ns glass-shine.png\n" },
            { "my materials.mtl", "newmtl tinted\nKd 0 1 0\nTr 0.75\nbump -clamp on tinted.png\n" } } },
        // A library and a texture that do not exist: the model still loads.
        { "missing", "missing.obj",
          { { "missing.obj", "mtllib absent.mtl\nmtllib present.mtl\nusemtl painted\n"
                             "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" },
            { "present.mtl", "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd absent.png\n" } } },
        // Points, lines and skin weights beside the faces are skipped;
        // vertex colours.
        { "lines", "lines.obj",
          { { "lines.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 2 2 2 1 1 1\n"
                           "vw 1 1e15 0.5\np 4\nl 1 4\nf 1 2 3\n" } } },
    };
    return fixtures;
}
