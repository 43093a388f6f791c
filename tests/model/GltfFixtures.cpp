/*
 * Builds small glTF scenes in memory for the model tests. A builder puts vertex and index data
 * into the writer's binary buffer as accessors, adds JSON entries that refer to them by number,
 * and lists its root nodes under a scene. Each add returns the new entry's number, which later
 * entries use as a reference, so the order of the calls fixes the numbering. Some builders write
 * numbers as literals, and for those a reordered call changes what the literal points at. Pictures
 * come from running ImageMagick's convert in a temporary directory.
 */
#include "tests/model/GltfFixtures.h"

#include "tests/support/Process.h"

#include <cmath>
#include <cstring>

namespace gltftest {

// Runs convert with the arguments as separate argv entries and the output path last. ImageMagick
// picks the encoder from the file extension, so format becomes the extension of the output name.
// The result is read back while the temporary directory still exists, and a non-zero exit status
// gives empty bytes.
Bytes makeImage(const std::vector<std::string>& arguments, const std::string& format)
{
    TempDir dir;
    const std::string out = dir.file("image." + format);
    std::vector<std::string> argv = { "convert" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(out);
    if (runProcess(argv).exitStatus != 0)
        return {};
    const std::string bytes = readFileBytes(out);
    return Bytes(bytes.begin(), bytes.end());
}

// Starts from a white 2 x 2 canvas and colours three pixels, so the pixel at 1,1 stays white. The
// green is lime because ImageMagick's "green" is only half bright (0, 128, 0). TrueColor at depth
// 8 keeps the few colours from being stored as a palette or at a lower bit depth.
Bytes quadrantImage(const std::string& format)
{
    return makeImage({ "-size", "2x2", "xc:white", "-fill", "red", "-draw", "point 0,0", "-fill", "lime", "-draw",
                       "point 1,0", "-fill", "blue", "-draw", "point 0,1", "-type", "TrueColor", "-depth", "8" },
                     format);
}

// Writes the accessors first, then a primitive that refers to them by number. The mesh is in no
// scene until a node names it.
int addMesh(Writer& w, const std::vector<float>& positions, const std::vector<uint32_t>& indices, int indexType,
            int mode, const Json& extraAttributes, int material)
{
    // Works on a copy, and POSITION is set after it, so a POSITION among the extra attributes
    // would be replaced.
    Json attributes = extraAttributes;
    attributes["POSITION"] = w.floats(positions, "VEC3");
    Json primitive = { { "attributes", attributes }, { "mode", mode } };
    // With indexType 0 the indices argument is ignored and the primitive has no indices key, which
    // makes glTF draw the vertices in order. A double holds every 32-bit index exactly, so the
    // conversion loses nothing.
    if (indexType != 0)
        primitive["indices"] = w.values(std::vector<double>(indices.begin(), indices.end()), indexType, "SCALAR");
    // 0 is a valid material number, so a negative value stands for none. The key is then left out
    // and glTF's default material applies.
    if (material >= 0)
        primitive["material"] = material;
    return w.add("meshes", { { "primitives", Json::array({ primitive }) } });
}

namespace {

// A unit square in the z = 0 plane at x0, y0, facing +z.
std::vector<float> square(float x0, float y0)
{
    // The corners run counter-clockwise seen from +z, which is what makes the front face +z in
    // glTF. square(2, 0) gives (2,0), (3,0), (3,1), (2,1).
    return { x0, y0, 0, x0 + 1, y0, 0, x0 + 1, y0 + 1, 0, x0, y0 + 1, 0 };
}

// Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise like the
// corners.
const std::vector<uint32_t> squareIndices = { 0, 1, 2, 0, 2, 3 };

// Adds a node that carries the mesh along with whatever extra holds, such as a transform or
// children. The node is drawn only once its number is passed to scene or listed as a child of
// another node.
int placeMesh(Writer& w, int mesh, const Json& extra = Json::object())
{
    Json node = extra;
    node["mesh"] = mesh;
    return w.add("nodes", node);
}

// Makes one scene of these root nodes and selects it as the default, replacing any scenes set
// before. Only roots belong here: children are reached through their parents.
void scene(Writer& w, const std::vector<int>& roots)
{
    w.doc["scenes"] = Json::array({ { { "nodes", roots } } });
    w.doc["scene"] = 0;
}

void indexSizes(Writer& w, const TempDir&)
{
    // The same square once per index type, at x = 0, 2 and 4, so the copies do not overlap; the
    // triangle without indices sits above them at y = 3.
    std::vector<int> roots;
    const int types[] = { unsignedByteType, unsignedShortType, unsignedIntType };
    for (int i = 0; i < 3; ++i)
        roots.push_back(placeMesh(w, addMesh(w, square(2.0f * i, 0), squareIndices, types[i])));
    // Not indexed: the vertices in triangle order.
    roots.push_back(placeMesh(w, addMesh(w, { 0, 3, 0, 1, 3, 0, 1, 4, 0 }, {}, 0)));
    scene(w, roots);
}

void interleaved(Writer& w, const TempDir&)
{
    // position, normal, texture coordinate: 32 bytes a vertex.
    std::vector<double> data;
    // A 2 x 1 rectangle. Dividing x by 2 below brings the texture coordinates into 0 to 1: corner
    // (2, 1) gets (1, 1).
    const float p[4][2] = { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 0, 1 } };
    for (const auto& c : p) {
        data.insert(data.end(), { c[0], c[1], 0.5, 0, 0, 1, c[0] / 2, c[1] });
    }
    // The stride must equal the eight floats packed per vertex: 3 + 3 + 2 floats of 4 bytes make
    // 32. The accessors share this view and start at bytes 0, 12 and 24 within a vertex, so adding
    // a field means changing the stride and the offsets together.
    const int view = w.view(pack(data, floatType), 32);
    const int pos = w.accessor(view, 0, floatType, 4, "VEC3");
    // glTF requires min and max on a POSITION accessor. They are written by hand here and must
    // follow the corners in p and the constant z of 0.5.
    w.doc["accessors"][pos]["min"] = { 0, 0, 0.5 };
    w.doc["accessors"][pos]["max"] = { 2, 1, 0.5 };
    const int normal = w.accessor(view, 12, floatType, 4, "VEC3");
    const int tex = w.accessor(view, 24, floatType, 4, "VEC2");
    const int indices = w.values({ 0, 1, 2, 0, 2, 3 }, unsignedShortType, "SCALAR");
    // No mode is given, so glTF's default of separate triangles applies.
    const Json primitive = { { "attributes", { { "POSITION", pos }, { "NORMAL", normal }, { "TEXCOORD_0", tex } } },
                             { "indices", indices } };
    const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
    scene(w, { placeMesh(w, mesh) });
}

void stripsAndFans(Writer& w, const TempDir&)
{
    // A strip of four triangles, not indexed, and a fan of five, indexed.
    const std::vector<float> strip = { 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0 };
    // Vertex 0 is the centre at (5, 0). The six others lie on a circle of radius 1 around it, half
    // a radian apart, from angle 0 to 2.5. Seven vertices make 7 - 2 = 5 triangles.
    std::vector<float> fan = { 5, 0, 0 };
    for (int i = 0; i < 6; ++i)
        fan.insert(fan.end(), { 5 + std::cos(i * 0.5f), std::sin(i * 0.5f), 0 });
    // Elements of a braced list are evaluated left to right, so the strip gets the lower mesh and
    // node numbers.
    scene(w, { placeMesh(w, addMesh(w, strip, {}, 0, 5)),
               placeMesh(w, addMesh(w, fan, { 0, 1, 2, 3, 4, 5, 6 }, unsignedByteType, 6)) });
}

void sparse(Writer& w, const TempDir&)
{
    // The accessor holds the plain unit square, and the sparse entry replaces two of its four
    // positions: vertex 2 goes from (1, 1, 0) to (1, 3, 0) and vertex 3 from (0, 1, 0) to (0, 3,
    // 0).
    const int base = w.floats(square(0, 0), "VEC3");
    // Vertices 2 and 3 moved up by the sparse substitution.
    const int indexView = w.view(pack({ 2, 3 }, unsignedShortType));
    const int valueView = w.view(pack({ 1, 3, 0, 0, 3, 0 }, floatType));
    // count must match both views: two indices, and two VEC3 values. glTF wants the sparse indices
    // in strictly increasing order.
    w.doc["accessors"][base]["sparse"] = { { "count", 2 },
                                           { "indices", { { "bufferView", indexView }, { "componentType", unsignedShortType } } },
                                           { "values", { { "bufferView", valueView } } } };
    // glTF's bounds describe the data after substitution, so the largest y is 3 and not the 1 of
    // the base square. The minimum stays at the origin because vertex 0 is untouched.
    w.doc["accessors"][base]["max"] = { 1, 3, 0 };
    const int indices = w.values({ 0, 1, 2, 0, 2, 3 }, unsignedByteType, "SCALAR");
    const Json primitive = { { "attributes", { { "POSITION", base } } }, { "indices", indices } };
    const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
    scene(w, { placeMesh(w, mesh) });
}

void nodeTree(Writer& w, const TempDir&)
{
    // Three faces of a tetrahedron around the origin. Its corners lie at different places on the
    // three axes, so a turn or scale applied in the wrong order shows in the positions.
    const int mesh = addMesh(w, { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 1, 2, 0, 3, 1, 0, 2, 3 }, unsignedShortType);
    // Grandchild: the mesh under a matrix (a turn about x and a shift);
    // child: under translation, rotation (90 degrees about z) and scale.
    const double s = std::sqrt(0.5);
    // glTF matrices are stored by column, so the last four numbers are the shift (0.5, 0, 2).
    // Followed through the whole tree, vertex (0, 1, 0) becomes (0.5, 0, 3) here, (1, 0, 1.5)
    // after the child's scale, (0, 1, 1.5) after its rotation, (3, 1, 1.5) after its translation
    // and (3, -1, 1.5) under the root.
    const int grandchild = placeMesh(w, mesh, { { "matrix", { 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0.5, 0, 2, 1 } } });
    // glTF applies scale first, then rotation, then translation. The rotation is a quaternion in
    // x, y, z, w order. This node has a mesh as well as a child, so its transform acts on both.
    const int child = placeMesh(w, mesh,
                                { { "translation", { 3, 0, 0 } }, { "rotation", { 0, 0, s, s } }, { "scale", { 2, 1, 0.5 } },
                                  { "children", { grandchild } } });
    const int root = w.add("nodes", { { "translation", { 0, -2, 0 } }, { "children", { child } } });
    // The same mesh once more at a second root.
    scene(w, { root, placeMesh(w, mesh, { { "translation", { -3, 0, 0 } } }) });
}

// Leaves out the call to scene on purpose. The nodes are numbered 0 for the child, 1 for its
// parent and 2 for the second root, and the NoScene patch in peerFixtures names 1 and 2, so a
// change of order here must be made there too.
void noScene(Writer& w, const TempDir&)
{
    const int mesh = addMesh(w, square(0, 0), squareIndices, unsignedByteType);
    const int child = placeMesh(w, mesh, { { "translation", { 0, 0, 1 } } });
    // The parent's scale also acts on the child's translation: the square becomes 3 x 3 and lies
    // at z = 3, not 1.
    w.add("nodes", { { "children", { child } }, { "scale", { 3, 3, 3 } } });
    placeMesh(w, mesh, { { "translation", { 5, 0, 0 } } });
}

void normalizedAttributes(Writer& w, const TempDir&)
{
    // No normals: glTF asks for flat ones.
    const int tex = w.values({ 0, 0, 255, 0, 255, 255, 0, 255 }, unsignedByteType, "VEC2", true);
    // The same square gets its colours once as three floats and once as four normalized 16-bit
    // integers. A normalized value is divided by 65535, so 32768 reads as about 0.5 in the second
    // vertex's green, and the third vertex has alpha 0.
    const int rgb = w.floats({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1 }, "VEC3");
    const int rgba = w.values({ 65535, 0, 0, 65535, 0, 32768, 0, 65535, 0, 0, 65535, 0, 65535, 65535, 65535, 65535 },
                              unsignedShortType, "VEC4", true);
    scene(w, { placeMesh(w, addMesh(w, square(0, 0), squareIndices, unsignedShortType, 4,
                                    { { "TEXCOORD_0", tex }, { "COLOR_0", rgb } })),
               placeMesh(w, addMesh(w, square(2, 0), squareIndices, unsignedShortType, 4,
                                    { { "TEXCOORD_0", tex }, { "COLOR_0", rgba } })) });
}

void materials(Writer& w, const TempDir& dir)
{
    // One image for each of four file formats. The names on disk must match the URIs given to
    // imageFile below, once those are decoded.
    dir.write("base.png", quadrantImage("png"));
    dir.write("bump map.jpg", makeImage({ "-size", "4x4", "xc:#8080ff" }, "jpg"));
    dir.write("spec.tga", makeImage({ "-size", "4x4", "xc:gray" }, "tga"));
    dir.write("other.bmp", makeImage({ "-size", "4x4", "xc:yellow" }, "bmp"));
    const int base = w.texture(w.imageFile("base.png"), 33071, 33648, 9728, 9728);
    // A space in the name, written as %20 as URIs want it.
    const int bump = w.texture(w.imageFile("bump%20map.jpg"));
    const int spec = w.texture(w.imageFile("spec.tga"));
    const int other = w.texture(w.imageFile("other.bmp"));
    // The same picture as base.png, but its bytes go into the buffer with a MIME type, so no file
    // is written for it.
    const int inBuffer = w.texture(w.embeddedImage(quadrantImage("png"), "image/png"));
    const int red = w.add("materials", { { "name", "red" },
                                         { "pbrMetallicRoughness",
                                           { { "baseColorFactor", { 1, 0.25, 0.5, 0.75 } },
                                             { "baseColorTexture", { { "index", base } } },
                                             { "metallicRoughnessTexture", { { "index", spec } } } } },
                                         { "normalTexture", { { "index", bump } } } });
    const int plain = w.add("materials", { { "name", "plain" },
                                           { "pbrMetallicRoughness", { { "baseColorFactor", { 0, 1, 0, 1 } },
                                                                       { "baseColorTexture", { { "index", other } } } } } });
    const int embedded = w.add("materials", { { "name", "embedded" },
                                              { "pbrMetallicRoughness", { { "baseColorTexture", { { "index", inBuffer } } } } } });
    // glTF counts v from the top of the image, so the square's lower corners get v = 1 and the
    // picture stands upright: vertex 0 at (0, 0) takes (0, 1), the blue corner of the quadrant
    // image.
    const int tex = w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2");
    const int normal = w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3");
    const Json attributes = { { "TEXCOORD_0", tex }, { "NORMAL", normal } };
    // Four squares side by side. The last has neither a material nor texture coordinates and
    // normals, so it falls back to glTF's defaults.
    scene(w, { placeMesh(w, addMesh(w, square(0, 0), squareIndices, unsignedByteType, 4, attributes, red)),
               placeMesh(w, addMesh(w, square(2, 0), squareIndices, unsignedByteType, 4, attributes, plain)),
               placeMesh(w, addMesh(w, square(4, 0), squareIndices, unsignedByteType, 4, attributes, embedded)),
               placeMesh(w, addMesh(w, square(6, 0), squareIndices, unsignedByteType)) });
}

} // namespace

void richScene(Writer& w, const TempDir& dir)
{
    dir.write("base.png", quadrantImage("png"));
    dir.write("grey.png", makeImage({ "-size", "4x4", "xc:gray" }, "png"));
    // These two calls must stay first and in this order: base.png becomes image 0 and grey.png
    // image 1, the literal numbers used by the two basisu textures below.
    const int base = w.texture(w.imageFile("base.png"), 33071, 33648, 9728, 9729);
    const int grey = w.texture(w.imageFile("grey.png"));
    // A Basis Universal texture with a PNG fallback, and one without.
    const int basis = w.add("textures", { { "source", 1 }, { "extensions", { { "KHR_texture_basisu", { { "source", 0 } } } } } });
    // No plain source here, so only a reader that knows KHR_texture_basisu finds an image.
    const int basisOnly = w.add("textures", { { "extensions", { { "KHR_texture_basisu", { { "source", 0 } } } } } });
    // The texCoord inside the extension overrides that of the texture reference, so the base
    // colour reads TEXCOORD_1 although the material gives no set there.
    const Json transform = { { "KHR_texture_transform",
                               { { "offset", { 0.5, 0.25 } }, { "rotation", 0.3 }, { "scale", { 2, 3 } }, { "texCoord", 1 } } } };
    const int material = w.add(
        "materials",
        { { "name", "everything" },
          { "pbrMetallicRoughness",
            { { "baseColorFactor", { 0.5, 0.25, 1, 0.75 } },
              { "baseColorTexture", { { "index", base }, { "extensions", transform } } },
              { "metallicFactor", 0.3 },
              { "roughnessFactor", 0.6 },
              { "metallicRoughnessTexture", { { "index", grey }, { "texCoord", 1 } } } } },
          { "normalTexture", { { "index", grey }, { "scale", 0.5 } } },
          { "occlusionTexture", { { "index", basis }, { "strength", 0.25 }, { "texCoord", 1 } } },
          { "emissiveTexture", { { "index", basisOnly } } },
          { "emissiveFactor", { 1, 0.5, 0 } },
          { "alphaMode", "MASK" },
          { "alphaCutoff", 0.3 },
          { "doubleSided", true },
          { "extensions", { { "KHR_materials_unlit", Json::object() }, { "KHR_materials_emissive_strength", { { "emissiveStrength", 4 } } } } } });
    w.add("materials", { { "name", "blended" }, { "alphaMode", "BLEND" } });
    w.doc["extensionsUsed"] = { "KHR_texture_transform", "KHR_texture_basisu", "KHR_materials_unlit",
                                "KHR_materials_emissive_strength", "KHR_lights_punctual" };

    // A quad, moved up by its morph target at the default weight 0.5.
    const int tex1 = w.floats({ 0, 0, 0.5, 0, 0.5, 0.5, 0, 0.5 }, "VEC2");
    const int color = w.floats({ 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5 }, "VEC4");
    // Four joints and four weights a vertex. A joint number indexes the skin's joints list, not
    // the nodes: 0 means node 1 and 1 means node 2. Vertex 0 is thus three quarters hip and one
    // quarter knee. The weights of each vertex add up to 1.
    const int joints = w.values({ 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0 }, unsignedByteType, "VEC4");
    const int weights = w.floats({ 0.75, 0.25, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0 }, "VEC4");
    // Morph targets hold offsets, not positions. A lift of 2 at weight 0.5 raises each vertex by
    // 1, so the quad spans y from 1 to 2 before skinning.
    const int lift = w.floats({ 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0 }, "VEC3");
    const int tex0 = w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2");
    Json attributes = { { "TEXCOORD_0", tex0 }, { "TEXCOORD_1", tex1 }, { "COLOR_0", color },
                        { "JOINTS_0", joints }, { "WEIGHTS_0", weights } };
    attributes["POSITION"] = w.floats({ 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, "VEC3");
    const int indices = w.values({ 0, 1, 2, 0, 2, 3 }, unsignedShortType, "SCALAR");
    // The weights list needs one entry for each target, here a single one.
    const int mesh = w.add("meshes", { { "primitives", Json::array({ { { "attributes", attributes },
                                                                     { "indices", indices },
                                                                     { "material", material },
                                                                     { "targets", Json::array({ { { "POSITION", lift } } }) } } }) },
                                       { "weights", { 0.5 } } });

    // Nodes: 0 the skinned mesh, 1 and 2 its joints, 3 a camera, 4 the
    // other camera, 5 a light.
    const double s = std::sqrt(0.5);
    // The skin, child, camera and light numbers in these nodes are literals that point at entries
    // added further down, so the order of the nodes, cameras and lights must be kept.
    w.add("nodes", { { "name", "body" }, { "mesh", mesh }, { "skin", 0 } });
    w.add("nodes", { { "name", "hip" }, { "translation", { 0, 1, 0 } }, { "children", { 2 } } });
    w.add("nodes", { { "name", "knee" }, { "rotation", { 0, 0, s, s } } });
    w.add("nodes", { { "name", "eye" }, { "camera", 0 }, { "translation", { 0, 0, 5 } } });
    w.add("nodes", { { "name", "plan" }, { "camera", 1 } });
    w.add("nodes", { { "name", "lamp" }, { "extensions", { { "KHR_lights_punctual", { { "light", 1 } } } } } });
    // Node 2 is missing from the roots because it is a child of node 1; a glTF node may not be
    // both.
    w.doc["scenes"] = Json::array({ { { "nodes", { 0, 1, 3, 4, 5 } } } });
    w.doc["scene"] = 0;
    // Two matrices stored by column, in the order of the skin's joints: a shift of -1 in y for the
    // hip and of -2 for the knee.
    const int ibm = w.floats({ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1 }, "MAT4");
    w.add("skins", { { "name", "legs" }, { "joints", { 1, 2 } }, { "inverseBindMatrices", ibm }, { "skeleton", 1 } });

    w.add("cameras", { { "name", "lens" },
                       { "type", "perspective" },
                       { "perspective", { { "yfov", 0.7 }, { "aspectRatio", 1.5 }, { "znear", 0.1 }, { "zfar", 100 } } } });
    w.add("cameras", { { "name", "flat" },
                       { "type", "orthographic" },
                       { "orthographic", { { "xmag", 3 }, { "ymag", 2 }, { "znear", 0.5 }, { "zfar", 50 } } } });
    // The lights belong to the document's root extension, and nodes pick them by position in this
    // list: light 1 on the lamp node is the torch.
    w.doc["extensions"]["KHR_lights_punctual"]["lights"] = Json::array(
        { { { "name", "sun" }, { "type", "directional" }, { "color", { 1, 0.9, 0.8 } }, { "intensity", 3 } },
          { { "name", "torch" }, { "type", "spot" }, { "color", { 0, 1, 0 } }, { "intensity", 20 }, { "range", 10 },
            { "spot", { { "innerConeAngle", 0.2 }, { "outerConeAngle", 0.6 } } } } });

    // One animation: the hip's translation in steps, the knee's rotation
    // linearly, the hip's scale by a cubic spline, the body's weights;
    // then channels the reader leaves out.
    const int times = w.floats({ 0, 1, 2 }, "SCALAR");
    // One value per key time: y is 1, 2 and 3, each held until the next key.
    const int steps = w.floats({ 0, 1, 0, 0, 2, 0, 0, 3, 0 }, "VEC3");
    // Quaternions for 0, 90 and 180 degrees about z. Their sampler names no interpolation, and
    // glTF's default is linear.
    const int turns = w.floats({ 0, 0, 0, 1, 0, 0, s, s, 0, 0, 1, 0 }, "VEC4");
    // A cubic spline stores an in-tangent, a value and an out-tangent per key, so three keys take
    // nine VEC3. The values are 1, 2 and 3 with zero tangents, which gives 1.5 halfway between the
    // first two keys.
    const int spline = w.floats({ 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0 }, "VEC3");
    // One number per key, since the mesh has one morph target; a second target would need two per
    // key.
    const int morph = w.floats({ 0, 1, 0.5 }, "SCALAR");
    // Each of these three breaks one rule of a sampler: key times that do not increase, two values
    // for three keys, and a value that is made NaN at the end.
    const int backwards = w.floats({ 0, 2, 1 }, "SCALAR");
    const int twoValues = w.floats({ 0, 0, 0, 1, 1, 1 }, "VEC3");
    const int notFinite = w.floats({ 0, 0, 0, 1, 1, 1, 0, 0, 0 }, "VEC3");
    // Channels name samplers by position. Samplers 0 to 3 are sound, 4 to 6 hold the broken data,
    // and the last channel pairs a good sampler with node 9, while the scene has only nodes 0 to
    // 5.
    w.add("animations",
          { { "name", "walk" },
            { "samplers", Json::array({ { { "input", times }, { "output", steps }, { "interpolation", "STEP" } },
                                        { { "input", times }, { "output", turns } },
                                        { { "input", times }, { "output", spline }, { "interpolation", "CUBICSPLINE" } },
                                        { { "input", times }, { "output", morph } },
                                        { { "input", backwards }, { "output", steps } },
                                        { { "input", times }, { "output", twoValues } },
                                        { { "input", times }, { "output", notFinite } } }) },
            { "channels", Json::array({ { { "sampler", 0 }, { "target", { { "node", 1 }, { "path", "translation" } } } },
                                        { { "sampler", 1 }, { "target", { { "node", 2 }, { "path", "rotation" } } } },
                                        { { "sampler", 2 }, { "target", { { "node", 1 }, { "path", "scale" } } } },
                                        { { "sampler", 3 }, { "target", { { "node", 0 }, { "path", "weights" } } } },
                                        { { "sampler", 4 }, { "target", { { "node", 1 }, { "path", "translation" } } } },
                                        { { "sampler", 5 }, { "target", { { "node", 1 }, { "path", "translation" } } } },
                                        { { "sampler", 6 }, { "target", { { "node", 1 }, { "path", "translation" } } } },
                                        { { "sampler", 0 }, { "target", { { "node", 9 }, { "path", "translation" } } } } }) } });
    // A NaN cannot be written as JSON: the notFinite values get one in the buffer.
    const size_t at = w.doc["bufferViews"][w.doc["accessors"][notFinite]["bufferView"].get<int>()]["byteOffset"].get<size_t>() + 16;
    const float nan = std::nanf("");
    // Copied as raw bytes because the buffer holds bytes, not floats. It has to come after the
    // values are added, and before the buffer is written out.
    std::memcpy(&w.bin[at], &nan, 4);
}

const std::vector<Fixture>& peerFixtures()
{
    // Built once on the first call and kept for the rest of the program, so the returned reference
    // stays valid. An entry with just a name and a builder keeps the defaults: an empty patch and
    // texture coordinates compared. The patch for NoScene lists that builder's two root nodes by
    // number.
    static const std::vector<Fixture> fixtures = {
        { "IndexSizes", indexSizes }, { "Interleaved", interleaved }, { "StripsAndFans", stripsAndFans },
        { "Sparse", sparse },         { "NodeTree", nodeTree },
        // assimp refuses a file without a scene; glTF has every root node
        // drawn then, which its copy says explicitly.
        { "NoScene", noScene, { { "scenes", Json::array({ { { "nodes", { 1, 2 } } } }) } } },
        { "NormalizedAttributes", normalizedAttributes, Json::object(), false },
        { "Materials", materials },
    };
    return fixtures;
}

} // namespace gltftest
