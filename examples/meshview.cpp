// demokit-meshview [MODEL [ARCHIVE...]]: a model file (OBJ, glTF, GLB) read
// by loadModel, found on disk or inside the ZIP and RAR archives named after
// it, framed by its bounding box, each mesh with its own material; without
// a model, the shape generators side by side (torus, spindle, lathe, sweep),
// each a scene node whose mesh has its own material: a tint and its own
// diffuse, normal and gloss maps (the demo's fieldstone maps). Both are lit
// per pixel by the bump shaders below; a model's mesh without a normal map
// is lit by its own normals. It prints a model's meshes, triangles and
// materials. 't' draws every vertex's normal
// (blue), tangent (red) and binormal (green) as short lines, 'w' toggles
// wireframe, dragging turns the scene; Escape or q quits.
//
// The maps are read from the current directory, else from the demo's data
// folder found from this program's own place (installed:
// share/demokit/demo; in the build tree: demo/; built against an installed
// package: that package's).
//
// The program needs only the installed package: its shaders are here (a
// meshview.vsh or meshview.fsh in the current directory replaces them), and
// it brings each mesh's frame into their convention itself.
//
// Exit status: 0 on quit, 1 when a required extension or the maps are
// missing, or the model or an archive cannot be read, 3 when the shaders
// fail to build.

#include "files/FileData.h"
#include "files/FileSystem.h"
#include "files/Path.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "glsl/ShaderProgram.h"
#include "math/Matrix.h"
#include "mesh/MeshUtils.h"
#include "mesh/SceneNode.h"
#include "mesh/TexCoordFrame.h"
#include "model/Model.h"
#include "system/ProgramPath.h"
#include "texture/TextureCreation.h"
#include "window/GlutWindow.h"

#include <GL/glut.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

const char* const kTitle = "demokit-meshview";
const float kPi = 3.14159265f;
const float kLineLength = 0.15f;

// Where the maps may be, relative to this program's folder (or absolute),
// given by the build.
const char* const kMapFolders[] = { DEMOKIT_MESHVIEW_MAPS };
const char* const kDiffuseMap = "Fieldstone.tga";
const char* const kNormalMap = "Fieldstone-bump.tga";
const char* const kGlossMap = "Fieldstone-gloss.tga";

// The frame the shaders read a normal map in, that of glTF's TANGENT: x
// along t (+u, the first texture coordinate growing), y along b (+v), z
// along n. The tangent comes on texture unit 1, the binormal on unit 2. The
// model-view matrix carries the vertex and its frame into the space where
// eyePos and lightPos are given; the camera lives in the projection matrix.
const char* const kVertexShader = R"(#version 110
uniform vec4 eyePos;
uniform vec4 lightPos;

varying vec2 texCoord;
varying vec3 lightDir;  // from the surface to the light, map space, not normalised
varying vec3 eyeDir;    // from the surface to the eye, map space, not normalised

vec3 toWorld(vec3 direction)
{
    return (gl_ModelViewMatrix * vec4(direction, 0.0)).xyz;
}

void main()
{
    vec3 position = (gl_ModelViewMatrix * gl_Vertex).xyz;
    vec3 mapX = normalize(toWorld(gl_MultiTexCoord1.xyz));
    vec3 mapY = normalize(toWorld(gl_MultiTexCoord2.xyz));
    vec3 mapZ = normalize(toWorld(gl_Normal));

    vec3 toLight = lightPos.xyz - position;
    vec3 toEye = eyePos.xyz - position;
    lightDir = vec3(dot(toLight, mapX), dot(toLight, mapY), dot(toLight, mapZ));
    eyeDir = vec3(dot(toEye, mapX), dot(toEye, mapY), dot(toEye, mapZ));

    texCoord = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// The material's colour (the current colour) tints the diffuse map. The
// normal map holds unit normals, each component v stored as the byte
// trunc(v * 127 + 128); the gloss map's red is the specular strength.
const char* const kFragmentShader = R"(#version 110
uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D glossMap;

varying vec2 texCoord;
varying vec3 lightDir;
varying vec3 eyeDir;

void main()
{
    vec3 colour = texture2D(diffuseMap, texCoord).rgb * gl_Color.rgb;
    vec3 encoded = texture2D(normalMap, texCoord).rgb;
    float gloss = texture2D(glossMap, texCoord).r;

    vec3 n = normalize(encoded * (255.0 / 127.0) - 128.0 / 127.0);
    float lightDistance = length(lightDir);
    vec3 l = lightDir / lightDistance;
    vec3 v = normalize(eyeDir);
    vec3 h = normalize(l + v);

    // A bump cannot catch light that the surface itself turns away from.
    float facing = clamp(l.z * 4.0, 0.0, 1.0);
    float attenuation = 1.0 / (0.8 + 0.02 * lightDistance * lightDistance);
    float diffuse = max(dot(n, l), 0.0) * facing * attenuation;
    float specular = pow(max(dot(n, h), 0.0), 40.0) * facing * attenuation;
    // A dim light at the eye keeps the far side's shapes readable.
    float fill = 0.2 * max(dot(n, v), 0.0);

    vec3 lit = colour * (0.06 + fill + 1.5 * diffuse) + vec3(0.8, 0.76, 0.7) * gloss * specular;
    gl_FragColor = vec4(vec3(1.0) - exp(-1.4 * lit), 1.0);
}
)";

// The texture units of a material's maps, as the shaders' samplers read them.
enum MapUnit { diffuseUnit = 0, normalUnit = 1, glossUnit = 2 };

// The camera, looking at the origin with z up, set for the shapes' row. The
// model-view matrix carries only the scene's turn and each node's place.
struct Camera {
    vec3 eye;
    double fovy;
};
const vec3 light(0, -5, 5);

ShaderProgram program;
SceneNode scene(nullptr);
Camera camera = { vec3(0, -9, 3), 40 };
vec3 rot(0, 0, 0);
MouseDrag drag;
bool showTangentSpace = false;
bool wireframe = false;

// The first folder that holds the maps, from this program's own place; ""
// when none does.
std::string mapFolder()
{
    const std::string own = getPath(getProgramPath());
    for (const char* candidate : kMapFolders) {
        const std::string folder = (std::filesystem::path(own) / candidate).generic_string();
        if (fileExists((folder + "/" + kDiffuseMap).c_str()))
            return folder;
    }
    return "";
}

bool haveFile(const char* name)
{
    FileData* file = openFile(name);
    const bool found = file != nullptr && file->isOk();
    delete file;
    return found;
}

// A shader's text as the program builds from it: the file of that name in
// the current directory when there is one, so that a change can be tried
// without a rebuild, else a copy of the built-in text.
std::unique_ptr<FileData> shaderSource(const char* fileName, const char* builtIn)
{
    if (fileExists(fileName))
        return std::make_unique<FileData>(fileName);
    const size_t length = std::strlen(builtIn);
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(length));
    if (bytes)
        std::memcpy(bytes, builtIn, length);
    return std::make_unique<FileData>(bytes, bytes ? static_cast<int>(length) : 0);
}

bool buildShaders()
{
    const std::unique_ptr<FileData> vertex = shaderSource("meshview.vsh", kVertexShader);
    const std::unique_ptr<FileData> fragment = shaderSource("meshview.fsh", kFragmentShader);
    if (!program.loadShaders(vertex.get(), fragment.get()))
        return false;
    program.bind();
    program.setTexture("diffuseMap", diffuseUnit);
    program.setTexture("normalMap", normalUnit);
    program.setTexture("glossMap", glossUnit);
    program.unbind();
    return true;
}

void setMap(Material& material, MapUnit unit, const char* name)
{
    TextureMap& map = material.maps[unit];
    map.name = name;
    map.unit = unit;
    map.target = GL_TEXTURE_2D;
}

// Readies a mesh for the shaders, whatever frame it came with: its frame
// along the texture coordinates, its maps loaded, its components bound where
// the vertex shader reads them and uploaded.
Mesh* prepare(Mesh* mesh, const char* name, const vec4& tint)
{
    alignFrameWithTexCoords(*mesh);
    mesh->material.name = name;
    mesh->material.color = tint;
    setMap(mesh->material, diffuseUnit, kDiffuseMap);
    setMap(mesh->material, normalUnit, kNormalMap);
    setMap(mesh->material, glossUnit, kGlossMap);
    mesh->material.load();
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->addArrayBinding(componentNormal, targetNormalArray);
    mesh->addArrayBinding(componentTex, targetTexCoordUnit0);
    mesh->addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    mesh->addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    mesh->createBuffers();
    return mesh;
}

// The four generators in a row along x, centred on the origin.
void addShapes(SceneNode& root)
{
    const mat3 upright = mat3::rotateY(kPi / 2); // the x axis of revolution becomes z
    const vec2 vase[] = { { -1.0f, 0.35f }, { -0.7f, 0.65f }, { -0.2f, 0.7f }, { 0.3f, 0.35f }, { 0.7f, 0.3f },
                          { 1.0f, 0.55f } };
    const float vaseS[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    // makeSweep places the profile by dot products with the path's frame,
    // which keeps it across the path for a straight path along y with z up:
    // a fluted column, stood up by its link.
    const int columnPoints = 12, flutePoints = 24;
    vec3 column[columnPoints];
    for (int i = 0; i < columnPoints; i++)
        column[i] = vec3(0, -1.1f + 2.2f * i / (columnPoints - 1), 0);
    vec2 flutes[flutePoints];
    for (int i = 0; i < flutePoints; i++) {
        const float a = 2 * kPi * i / flutePoints, r = i % 2 ? 0.42f : 0.55f;
        flutes[i] = vec2(r * std::cos(a), r * std::sin(a));
    }

    // Added from right to left: a node lists its newest link first.
    root.addChild("sweep", prepare(makeSweep(column, columnPoints, flutes, flutePoints, vec2(0, 0), vec3(0, 0, 1)),
                                   "stone column", vec4(1.0f, 0.6f, 0.9f, 1)),
                  vec3(4.5f, 0, 0), mat3::rotateZ(kPi) * mat3::rotateX(kPi / 2));
    root.addChild("lathe", prepare(makeLathe(vase, vaseS, 6, 32), "stone vase", vec4(0.7f, 1.0f, 0.6f, 1)),
                  vec3(1.5f, 0, 0), upright);
    root.addChild("spindle", prepare(makeSpindle(0.7f, 1.1f, 24, 32, 0.5f), "stone spindle",
                                     vec4(0.6f, 0.8f, 1.0f, 1)),
                  vec3(-1.5f, 0, 0), upright);
    root.addChild("torus", prepare(makeTorus(0.35f, 0.85f, 32, 16), "stone ring", vec4(1.0f, 0.8f, 0.6f, 1)),
                  vec3(-4.5f, 0, 0), mat3::rotateX(kPi / 3));
}

// Every mesh of a model, parents before children.
void forEachMesh(SceneNode* node, const std::function<void(Mesh&)>& visit)
{
    if (node->mesh != nullptr)
        visit(*node->mesh);
    for (SceneLink* link : node->children)
        if (link->node != nullptr)
            forEachMesh(link->node, visit);
}

// A texel for each slot a model's mesh leaves empty: a white colour, a
// normal straight out of the surface, a little gloss.
void fillEmptyMaps(Mesh& mesh)
{
    const unsigned char texels[3][3] = { { 255, 255, 255 }, { 128, 128, 255 }, { 77, 77, 77 } };
    for (int unit : { diffuseUnit, normalUnit, glossUnit }) {
        TextureMap& map = mesh.material.maps[unit];
        if (map.texture != 0)
            continue;
        map.texture = beginTexture(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texels[unit]);
        setLinearFilters(GL_TEXTURE_2D, false);
        map.unit = unit;
        map.target = GL_TEXTURE_2D;
    }
}

bool addArchive(const std::string& path)
{
    std::string ext = path.substr(path.find_last_of('.') + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (ext == "zip" && addZipSource(path.c_str())) || (ext == "rar" && addRarSource(path.c_str()));
}

// The model, printed and placed at the origin, scaled to the size of the
// shapes' row so the camera frames it.
bool addModel(SceneNode& root, const char* fileName)
{
    SceneNode* model = loadModel(fileName);
    if (model == nullptr)
        return false;
    int meshes = 0;
    long triangles = 0;
    std::set<std::string> materials;
    forEachMesh(model, [&](Mesh& mesh) {
        meshes++;
        triangles += mesh.numFaces;
        materials.insert(mesh.material.name);
        std::printf("  %s: %d triangles, material \"%s\"\n", mesh.name.c_str(), mesh.numFaces,
                    mesh.material.name.c_str());
        fillEmptyMaps(mesh);
    });
    std::printf("%s: %d meshes, %ld triangles, %zu materials\n", fileName, meshes, triangles, materials.size());
    std::fflush(stdout);
    const BoundingBox box = getModelBounds(model);
    const vec3 centre = (box.min + box.max) * 0.5f;
    const float radius = (box.max - box.min).length() / 2;
    const float scale = radius > 0 ? 2.8f / radius : 1;
    root.addChild("model", model, centre * -scale, mat3::scale(vec3(scale, scale, scale)));
    return true;
}

// Draws the frame of every linked node's mesh as short lines, through
// every level of links.
class TangentSpaceLines : public SceneVisitor {
public:
    bool visitNode(SceneNode*) override { return true; }
    bool visitLink(SceneLink* link) override
    {
        if (link->node == nullptr)
            return true;
        float m[16];
        link->orientation.getHomMatrix(m, link->position);
        glPushMatrix();
        glMultMatrixf(m);
        if (link->node->mesh != nullptr) {
            const Mesh& mesh = *link->node->mesh;
            glBegin(GL_LINES);
            for (int i = 0; i < mesh.numVertices; i++) {
                const Vertex& v = mesh.vertices[i];
                const vec3 p(v.pos.x, v.pos.y, v.pos.z);
                line(p, v.n, vec3(0, 0, 1));
                line(p, v.t, vec3(1, 0, 0));
                line(p, v.b, vec3(0, 1, 0));
            }
            glEnd();
        }
        link->node->traverse(*this);
        glPopMatrix();
        return true;
    }

private:
    static void line(const vec3& p, vec3 direction, const vec3& colour)
    {
        if (direction.length() == 0)
            return;
        direction.normalize();
        glColor3fv(colour);
        glVertex3fv(p);
        glVertex3fv(p + direction * kLineLength);
    }
};

// The materials leave their maps enabled on their units; the lines are
// drawn untextured.
void disableMaps()
{
    for (int unit : { glossUnit, normalUnit, diffuseUnit }) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(rot.x, 1, 0, 0);
    glRotatef(rot.z, 0, 0, 1);

    program.bind();
    scene.render();
    program.unbind();
    disableMaps();
    glMatrixMode(GL_MODELVIEW);

    if (showTangentSpace) {
        TangentSpaceLines lines;
        scene.traverse(lines);
    }
    glPopMatrix();
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    setCameraProjection(width, height, camera.fovy, 1, 60, camera.eye);
}

void key(unsigned char key, int, int)
{
    exitOnQuitKey(key);
    if (key == 't' || key == 'T')
        showTangentSpace = !showTangentSpace;
    if (key == 'w' || key == 'W')
        wireframe = !wireframe;
    glutPostRedisplay();
}

void mouse(int, int state, int x, int y)
{
    drag.press(state, x, y);
}

// Horizontal drags turn the scene about the vertical axis, vertical drags
// tip it towards the camera.
void motion(int x, int y)
{
    int dx, dy;
    drag.step(x, y, dx, dy);
    rot.z = std::fmod(rot.z + dx * 0.9f, 360.0f);
    rot.x = std::fmod(rot.x + dy * 0.9f, 360.0f);
    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv)
{
    openGlutWindow(&argc, argv, GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH, 800, 400, kTitle);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    loadExtensions();
    requireExtensions("GL_ARB_vertex_buffer_object GL_ARB_shading_language_100 GL_ARB_shader_objects");

    // The archives come first: a folder source answers every name.
    for (int i = 2; i < argc; i++)
        if (!addArchive(argv[i])) {
            std::fprintf(stderr, "%s: cannot open \"%s\" as a ZIP or RAR archive\n", kTitle, argv[i]);
            return 1;
        }
    const std::string folder = mapFolder();
    if (!folder.empty())
        addFolderSource(folder.c_str());
    // Without them the stones would be black.
    for (const char* map : { kDiffuseMap, kNormalMap, kGlossMap })
        if (argc < 2 && !haveFile(map)) {
            std::fprintf(stderr, "%s: cannot find \"%s\" in the current directory or the demo's data folder\n",
                         kTitle, map);
            return 1;
        }
    if (!buildShaders()) {
        std::printf("Error loading shaders:\n%s\n", program.getLog().c_str());
        return 3;
    }
    const vec4 eye(camera.eye, 1);
    program.bind();
    program.setUniformVector("eyePos", eye);
    program.setUniformVector("lightPos", vec4(light, 1));
    program.unbind();

    if (argc >= 2) {
        if (!addModel(scene, argv[1]))
            return 1;
    } else {
        addShapes(scene);
    }
    glutMainLoop();
    return 0;
}
