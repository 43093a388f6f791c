// Frames of the model renderer against a minimal program drawing the same
// buffers with the same shader: what the renderer adds to the driver's
// work (walking the scene, sorting, uniforms, state kept and restored,
// the instance buffer). Two cases in a 500 x 500 window on the test
// display: one mesh of 10^6 triangles, against one glDrawElements; 1,000
// nodes of one small mesh, against one glDrawElementsInstanced of the
// same transforms. And GPU skinning: a torus of 10^5 vertices skinned to 64
// joints, posed anew each frame, against the renderer drawing the same
// torus unskinned. Each frame is cleared and finished, not swapped.

#include "bench/BenchCase.h"
#include "glext/EntryPoints.h"
#include "mesh/ShapeGenerators.h"
#include "model/Animation.h"
#include "model/Model.h"
#include "render/ModelRenderer.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const int kSize = 500;
// Set by the display callback; main polls it so that no frame is drawn before the window is up.
bool shown = false;

void markShown()
{
    shown = true;
}

// A model of one mesh drawn by the nodes at the translations, with a plain
// lit material.
std::unique_ptr<Model> modelOf(Mesh* mesh, const std::vector<vec3>& places, float scale)
{
    auto model = std::make_unique<Model>();
    model->fileName = "bench model";
    ModelMaterial material;
    material.baseColorFactor = vec4(0.8f, 0.6f, 0.4f, 1);
    material.metallicFactor = 0.2f;
    material.roughnessFactor = 0.5f;
    model->materials.push_back(material);
    ModelMesh m;
    ModelPrimitive primitive;
    // The model takes ownership of the mesh here, so the caller must not delete it, and a second
    // model needs a mesh of its own.
    primitive.mesh.reset(mesh);
    primitive.material = 0;
    m.primitives.push_back(std::move(primitive));
    model->meshes.push_back(std::move(m));
    // Every place becomes a root node that refers to the same mesh 0, so the geometry is held once
    // however many nodes draw it.
    for (const vec3& p : places) {
        ModelNode node;
        node.mesh = 0;
        node.translation = p;
        node.scale = vec3(scale, scale, scale);
        model->nodes.push_back(node);
        model->roots.push_back(static_cast<int>(model->nodes.size()) - 1);
    }
    // MinimalDraw picks up the mesh's buffer names, so the upload has to come before a peer is
    // built from the model.
    model->upload();
    return model;
}

// The peer: the renderer's own built-in shaders, built here, fed the same
// uniforms a draw of the renderer sets for this view and material, and the
// model's buffers through a vertex array set up once.
class MinimalDraw {
public:
    // Needs a current GL context and an uploaded model with at least one mesh, primitive and
    // material. Everything that stays the same from frame to frame is set here, so that draw() is
    // left with little more than the draw call.
    MinimalDraw(const Model& model, const RenderView& view)
    {
        program = glCreateProgram();
        for (const auto& stage : { std::make_pair(GL_VERTEX_SHADER, ModelRenderer::builtInVertexShader()),
                                   std::make_pair(GL_FRAGMENT_SHADER, ModelRenderer::builtInFragmentShader()) }) {
            const GLuint shader = glCreateShader(stage.first);
            glShaderSource(shader, 1, &stage.second, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // The shader is only marked for deletion while it is attached; the program keeps it
            // alive for the link and afterwards.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A failed compile shows up as a failed link. It is not reported here but by draw(), which
        // returns ok.
        ok = linked != 0;
        // glUniform calls write to the program in use, so it must be bound before the first of
        // them. The values stay with the program after it is unbound, which is why draw() sets
        // none.
        glUseProgram(program);
        const mat4 viewProjection = view.projection * view.view;
        glUniformMatrix4fv(at("viewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
        const vec3 eye = getEyePosition(view);
        glUniform4f(at("eyePosition"), eye.x, eye.y, eye.z, 1);
        glUniform3fv(at("ambientLight"), 1, view.ambient);
        const int lights = static_cast<int>(view.lights.size());
        glUniform1i(at("lightCount"), lights);
        for (int i = 0; i < lights; i++) {
            const RenderLight& l = view.lights[static_cast<size_t>(i)];
            // Elements of a uniform array are looked up one at a time by name; light 2 sets
            // lightType[2], lightDirection[2] and lightColor[2].
            const std::string n = "[" + std::to_string(i) + "]";
            glUniform1i(at(("lightType" + n).c_str()), 0);
            glUniform3fv(at(("lightDirection" + n).c_str()), 1, l.direction);
            glUniform3f(at(("lightColor" + n).c_str()), l.intensity, l.intensity, l.intensity);
        }
        const ModelMaterial& m = model.materials[0];
        glUniform4fv(at("baseColorFactor"), 1, m.baseColorFactor);
        glUniform1f(at("metallicFactor"), m.metallicFactor);
        glUniform1f(at("roughnessFactor"), m.roughnessFactor);
        glUniform1f(at("normalScale"), 1);
        const mat3 identity = mat3::identity();
        const char* const maps[] = { "baseColor", "metallicRoughness", "normal", "occlusion", "emissive",
                                     "specular", "shininess", "alpha" };
        // One white texel serves all eight material maps, so each sampler has a texture to read
        // and a lookup gives 1 in every channel.
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        const unsigned char texel[4] = { 255, 255, 255, 255 };
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Map i is tied to texture unit i and gets an identity transform. The texture bindings
        // belong to the context and not to the program, so they hold for draw() only as long as
        // nobody rebinds units 0 to 7.
        for (int unit = 0; unit < 8; unit++) {
            glUniformMatrix3fv(at((std::string(maps[unit]) + "Transform").c_str()), 1, GL_FALSE, &identity.m[0][0]);
            glUniform1i(at((std::string(maps[unit]) + "Map").c_str()), unit);
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, white);
        }
        glActiveTexture(GL_TEXTURE0);
        // The skinning data's samplers on units of their own, as the
        // renderer keeps them (two sampler types may not share a unit).
        const char* const deformSamplers[] = { "jointMatrices", "morphWeights", "morphTargets" };
        // Units 8, 9 and 10, just past the eight material maps.
        for (int i = 0; i < 3; i++)
            glUniform1i(at(deformSamplers[i]), 8 + i);
        glUseProgram(0);

        const Mesh& mesh = *model.meshes[0].primitives[0].mesh;
        count = mesh.numFaces * 3;
        // The vertex array records the attribute layout and the index buffer, so draw() only has
        // to bind this one object.
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
        const struct {
            GLuint location;
            GLint size;
            size_t offset;
        } fields[] = { { 0, 4, 0 }, { 1, 3, 16 }, { 2, 3, 28 }, { 3, 3, 40 }, { 4, 2, 52 }, { 5, 2, 52 }, { 6, 4, 60 } };
        for (const auto& f : fields) {
            glEnableVertexAttribArray(f.location);
            glVertexAttribPointer(f.location, f.size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(f.offset));
        }
        // The index buffer binding is part of the vertex array's state, so it has to be made while
        // the vertex array is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        // The nodes' transforms, once.
        std::vector<mat4> world;
        model.computeWorldTransforms(world);
        instances = static_cast<GLsizei>(world.size());
        glGenBuffers(1, &instanceBuffer);
        // Rebinding GL_ARRAY_BUFFER leaves the attributes above alone: each took its buffer when
        // glVertexAttribPointer was called.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(world.size() * sizeof(mat4)), world.data(), GL_STATIC_DRAW);
        // A matrix attribute takes four consecutive locations, here 7 to 10, one for each 16-byte
        // vector of the mat4. The divisor of 1 moves on to the next matrix once per instance
        // instead of once per vertex.
        for (GLuint c = 0; c < 4; c++) {
            glEnableVertexAttribArray(7 + c);
            glVertexAttribPointer(7 + c, 4, GL_FLOAT, GL_FALSE, sizeof(mat4), reinterpret_cast<const void*>(c * 16));
            glVertexAttribDivisor(7 + c, 1);
        }
        // Unbound first, so that later index buffer bindings cannot alter this vertex array.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    bool draw() const
    {
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_FRAMEBUFFER_SRGB);
        // A draw without instancing still reads the first matrix of the instance buffer, so the
        // same shader and vertex array serve both calls.
        if (instances == 1)
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        else
            glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, instances);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindVertexArray(0);
        glUseProgram(0);
        return ok;
    }

private:
    // Gives -1 for a name the linked program does not use, and glUniform calls ignore that
    // location.
    GLint at(const char* name) const { return glGetUniformLocation(program, name); }

    GLuint program = 0, vertexArray = 0, instanceBuffer = 0, white = 0;
    GLsizei count = 0, instances = 0;
    bool ok = false;
};

// The peer keeps only GL names, among them the buffers of the model's mesh, so the model has to
// live as long as the peer. Members are destroyed in reverse order, the peer first.
struct Scene {
    std::unique_ptr<Model> model;
    RenderView view;
    std::unique_ptr<MinimalDraw> peer;
};

// Both sides of a case go through here, so they carry the same cost for clearing and finishing.
// glFinish waits until the GPU is done, which puts the rendering itself into the measured time and
// not just the issuing of commands. A pending GL error fails the frame even when the drawing
// reported success.
bool frame(const std::function<bool()>& drawing)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const bool drawn = drawing();
    glFinish();
    return drawn && glGetError() == GL_NO_ERROR;
}

void addCase(const std::string& name, const char* peerName, double target, std::function<Scene()> make)
{
    auto scene = lazy<Scene>(std::move(make));
    auto renderer = std::make_shared<ModelRenderer>();
    // The lambdas outlive this function, so they capture the scene and the renderer by value. Both
    // sides use the one scene and therefore draw the same buffers under the same view.
    addSide(name, "ours", Work{ "frame", 1, Clock::wall }, 0, [scene, renderer](benchmark::State& state) {
        Scene& s = const_cast<Scene&>(scene->get());
        timeEach(state, [&] { return frame([&] { return renderer->draw(*s.model, s.view); }); },
                 "the renderer failed to draw");
    })->MinTime(2);
    addSide(name, peerName, Work{ "frame", 1, Clock::wall }, target, [scene](benchmark::State& state) {
        const Scene& s = scene->get();
        timeEach(state, [&] { return frame([&] { return s.peer->draw(); }); }, "the minimal program failed to draw");
    })->MinTime(2);
}

Scene makeScene(std::unique_ptr<Model> model)
{
    Scene s;
    s.model = std::move(model);
    // The view is fitted to the model first, because the peer bakes it into its uniforms.
    s.view = viewModel(*s.model, kSize, kSize);
    s.peer = std::make_unique<MinimalDraw>(*s.model, s.view);
    return s;
}

// The torus of about 10^5 vertices lying round the z axis, each vertex held
// by the four of 64 joints nearest its angle round the ring (the joints
// sit on the ring, each turned about it by an animation of one second);
// and the same torus in a model of its own, without a skin.
struct SkinnedScene {
    std::unique_ptr<Model> skinned, plain;
    std::unique_ptr<AnimationState> state;
    RenderView view;
};

SkinnedScene makeSkinnedScene()
{
    const int joints = 64;
    const float pi = 3.14159265f;
    SkinnedScene s;
    // 300 x 330 quads come to about 10^5 vertices. The torus is made twice because each model owns
    // its mesh.
    s.plain = modelOf(makeTorus(0.4f, 1, 300, 330), { vec3(0, 0, 0) }, 1);
    Mesh* torus = makeTorus(0.4f, 1, 300, 330);
    std::unique_ptr<Model> model = modelOf(torus, { vec3(0, 0, 0) }, 1);
    // Node 0 is the torus, added by modelOf; the joints follow as nodes 1 to 64.
    model->nodes[0].skin = 0;
    ModelSkin skin;
    ModelAnimation turn;
    for (int j = 0; j < joints; j++) {
        const float angle = 2 * pi * static_cast<float>(j) / joints;
        ModelNode joint;
        joint.translation = vec3(std::cos(angle), std::sin(angle), 0);
        model->nodes.push_back(joint);
        const int node = static_cast<int>(model->nodes.size()) - 1;
        model->roots.push_back(node);
        skin.joints.push_back(node);
        // Undoes the joint's rest position, so an unrotated joint leaves its vertices where they
        // are.
        skin.inverseBindMatrices.push_back(mat4::translate(joint.translation * -1));
        AnimationSampler keys;
        keys.times = { 0, 0.5f, 1 };
        // The axis is the ring's tangent at the joint, so the turn twists the tube about its own
        // centre line. The first and last keys are both the identity, so the motion repeats
        // without a jump.
        const quat a = quat::identity(), b = quat::fromAxisAngle(vec3(-std::sin(angle), std::cos(angle), 0), 0.4f);
        keys.values = { a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, a.x, a.y, a.z, a.w };
        keys.components = 4;
        turn.samplers.push_back(keys);
        // Each joint adds one sampler, so sampler j drives joint j.
        turn.channels.push_back(AnimationChannel{ j, node, AnimationPath::rotation });
    }
    turn.duration = 1;
    model->skins.push_back(skin);
    model->animations.push_back(turn);
    ModelPrimitive& primitive = model->meshes[0].primitives[0];
    for (int32_t v = 0; v < torus->numVertices; v++) {
        const vec4& p = torus->vertices[v].pos;
        float at = std::atan2(p.y, p.x) / (2 * pi) * joints;
        // atan2 gives negative angles for half of the ring; this brings them into the joints'
        // range from 0 to 64.
        if (at < 0)
            at += joints;
        // The four joints start one before the vertex's own position; adding joints keeps the
        // number from going negative before the remainder is taken. At 0.3, first is 63 and the
        // joints held are 63, 0, 1 and 2.
        const int first = static_cast<int>(at) + joints - 1;
        std::array<uint16_t, 4> held;
        float w[4], sum = 0;
        for (int i = 0; i < 4; i++) {
            held[static_cast<size_t>(i)] = static_cast<uint16_t>((first + i) % joints);
            // The 0.25 keeps the divisor above zero; dividing by the sum below makes the four
            // weights add up to 1.
            w[i] = 1 / (0.25f + std::fabs(static_cast<float>(first + i) - joints + 0.5f - at));
            sum += w[i];
        }
        primitive.joints[0].push_back(held);
        primitive.weights[0].push_back(vec4(w[0] / sum, w[1] / sum, w[2] / sum, w[3] / sum));
    }
    // modelOf uploaded the model before it had joints, weights and a skin, so it is uploaded again
    // now that they are in place.
    model->upload();
    s.skinned = std::move(model);
    s.state = std::make_unique<AnimationState>(*s.skinned);
    s.view = viewModel(*s.skinned, kSize, kSize);
    return s;
}

void addSkinningCase()
{
    const std::string name = "Skinned model of 10^5 vertices, 64 joints";
    auto scene = lazy<SkinnedScene>(makeSkinnedScene);
    auto renderer = std::make_shared<ModelRenderer>();
    addSide(name, "ours", Work{ "frame", 1, Clock::wall }, 0, [scene, renderer](benchmark::State& state) {
        SkinnedScene& s = const_cast<SkinnedScene&>(scene->get());
        float seconds = 0;
        timeEach(state,
                 [&] {
                     // A step of 0.013 takes about 77 frames through the one-second animation, so
                     // successive frames differ in pose. Evaluating the pose happens inside the
                     // timed function and counts towards the frame.
                     seconds += 0.013f;
                     s.state->evaluate(0, seconds, true);
                     return frame([&] { return renderer->draw(*s.skinned, s.view, s.state.get()); });
                 },
                 "the renderer failed to draw");
    })->MinTime(2);
    addSide(name, "the same torus unskinned", Work{ "frame", 1, Clock::wall }, 1 / 1.2,
            [scene, renderer](benchmark::State& state) {
                SkinnedScene& s = const_cast<SkinnedScene&>(scene->get());
                // Uses the skinned model's view, so both sides draw the torus from the same eye
                // point.
                timeEach(state, [&] { return frame([&] { return renderer->draw(*s.plain, s.view); }); },
                         "the renderer failed to draw");
            })
        ->MinTime(2);
}

} // namespace

int main(int argc, char** argv)
{
    // Takes GLUT's own options out of argc and argv, leaving the rest for runBenchmarks.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kSize, kSize);
    glutCreateWindow("demokit render bench");
    glutDisplayFunc(markShown);
    // The display callback runs only from the event loop, so events are pumped by hand until it
    // has been called once.
    while (!shown)
        glutMainLoopEvent();
    // Needs the context that glutCreateWindow made current, and must precede the cases' GL work.
    loadExtensions();
    glViewport(0, 0, kSize, kSize);

    // 1000 x 500 quads of a torus: 10^6 triangles.
    addCase("Model of 10^6 triangles", "one glDrawElements", 1 / 1.1, [] {
        return makeScene(modelOf(makeTorus(0.4f, 1, 1000, 500), { vec3(0, 0, 0) }, 1));
    });
    // A torus of 400 triangles at each point of a 10 x 10 x 10 grid.
    addCase("1,000 instanced nodes", "one glDrawElementsInstanced", 1 / 1.5, [] {
        std::vector<vec3> places;
        // The digits of i are the grid coordinates: i = 345 lands at (5, 4, 3).
        for (int i = 0; i < 1000; i++)
            places.push_back(vec3(static_cast<float>(i % 10), static_cast<float>(i / 10 % 10), static_cast<float>(i / 100)));
        return makeScene(modelOf(makeTorus(0.1f, 0.3f, 20, 10), places, 1));
    });
    addSkinningCase();
    return runBenchmarks(argc, argv);
}
