// The views the renderer draws with, computed without a driver: framing a
// model by its bounds with its up axis, the file's cameras and lights where
// their nodes put them, and the default rig.

#include "render/RenderView.h"
#include "tests/render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kPi = 3.14159265f;

vec3 clipOf(const RenderView& view, const vec3& p)
{
    return (view.projection * view.view).transformPoint(p);
}

// A box of the given half extents about centre, as one mesh of one node.
std::unique_ptr<Model> boxModel(const vec3& centre, const vec3& half)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), ModelMaterial());
    Mesh& mesh = *model->meshes[0].primitives[0].mesh;
    mesh.bbox = BoundingBox();
    mesh.bbox.addVertex(centre - half);
    mesh.bbox.addVertex(centre + half);
    return model;
}

testing::AssertionResult nearVec(const vec3& a, const vec3& b, float tolerance = 1e-4f)
{
    if ((a - b).length() <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

} // namespace

// A box twice as tall along the model's up axis as across: framed, every
// corner is in view, the up axis runs up the screen and the box shows
// taller than wide, whichever axis is up.
TEST(RenderView, FramingShowsTheWholeModelUpright)
{
    for (const vec3& up : { vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 0, 0) }) {
        for (const int width : { 400, 200 }) {
            SCOPED_TRACE(std::to_string(up.x) + " " + std::to_string(up.y) + " " + std::to_string(up.z) + ", width "
                         + std::to_string(width));
            const vec3 centre(3, -2, 5);
            const vec3 half = vec3(1, 1, 1) + up;
            std::unique_ptr<Model> model = boxModel(centre, half);
            model->up = up;
            const RenderView view = frameModel(*model, width, 300);
            EXPECT_EQ(view.width, width);
            EXPECT_EQ(view.height, 300);
            EXPECT_TRUE(view.lights.empty());
            float minX = 10, maxX = -10, minY = 10, maxY = -10;
            for (int corner = 0; corner < 8; corner++) {
                const vec3 p(centre.x + (corner & 1 ? half.x : -half.x), centre.y + (corner & 2 ? half.y : -half.y),
                             centre.z + (corner & 4 ? half.z : -half.z));
                const vec3 clip = clipOf(view, p);
                for (int c = 0; c < 3; c++) {
                    EXPECT_GT(clip[c], -1) << corner;
                    EXPECT_LT(clip[c], 1) << corner;
                }
                minX = std::min(minX, clip.x);
                maxX = std::max(maxX, clip.x);
                minY = std::min(minY, clip.y);
                maxY = std::max(maxY, clip.y);
            }
            const vec3 below = clipOf(view, centre), above = clipOf(view, centre + up);
            EXPECT_GT(above.y, below.y + 0.05f);
            EXPECT_NEAR(above.x, below.x, 1e-4f);
            // In pixels, taller than wide; and filling a good part of the view.
            EXPECT_GT((maxY - minY) * 300, (maxX - minX) * static_cast<float>(width));
            EXPECT_GT(std::max(maxX - minX, maxY - minY), 0.8f);
        }
    }
}

TEST(RenderView, AModelWithoutVerticesIsFramedAboutTheOrigin)
{
    Model empty;
    const RenderView view = frameModel(empty, 100, 100);
    const vec3 clip = clipOf(view, vec3(0, 0, 0));
    EXPECT_NEAR(clip.x, 0, 1e-5f);
    EXPECT_NEAR(clip.y, 0, 1e-5f);
    EXPECT_GT(clip.z, -1);
    EXPECT_LT(clip.z, 1);
}

// A camera node at (1, 2, 10) turned a quarter about y looks along -x;
// the projection is the camera's.
TEST(RenderView, AFilesCameraSeesFromItsNode)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), ModelMaterial());
    ModelCamera perspective;
    perspective.yfov = 0.6f;
    perspective.znear = 0.5f;
    perspective.zfar = 50;
    ModelCamera orthographic;
    orthographic.type = ModelCamera::Type::orthographic;
    orthographic.xmag = 2;
    orthographic.ymag = 3;
    orthographic.znear = 1;
    orthographic.zfar = 9;
    ModelCamera unplaced;
    ModelCamera infinite;
    infinite.aspectRatio = 2;
    infinite.zfar = 0;
    model->cameras = { perspective, orthographic, unplaced, infinite };
    // Node 1 under a parent node 2 that moves it; node 3 carries camera 1,
    // node 4 camera 3; camera 2 has a node outside the scene.
    ModelNode camera;
    camera.camera = 0;
    camera.translation = vec3(0, 2, 0);
    camera.rotation = quat::fromAxisAngle(vec3(0, 1, 0), kPi / 2);
    camera.parent = 2;
    model->nodes.push_back(camera);
    ModelNode parent;
    parent.translation = vec3(1, 0, 10);
    parent.children = { 1 };
    model->nodes.push_back(parent);
    model->roots.push_back(2);
    ModelNode ortho;
    ortho.camera = 1;
    model->nodes.push_back(ortho);
    model->roots.push_back(3);
    ModelNode loose;
    loose.camera = 2;
    model->nodes.push_back(loose);
    ModelNode wide;
    wide.camera = 3;
    model->nodes.push_back(wide);
    model->roots.push_back(5);

    RenderView view;
    view.width = 300;
    view.height = 100;
    ASSERT_TRUE(useModelCamera(view, *model, 0));
    EXPECT_TRUE(nearVec(getEyePosition(view), vec3(1, 2, 10)));
    // A point ahead along -x lands in the middle of the view.
    const vec3 ahead = clipOf(view, vec3(-4, 2, 10));
    EXPECT_NEAR(ahead.x, 0, 1e-4f);
    EXPECT_NEAR(ahead.y, 0, 1e-4f);
    // The projection: the viewport's aspect, the camera's field of view.
    const mat4 expected = mat4::perspective(0.6f, 3, 0.5f, 50);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR((&view.projection.m[0][0])[i], (&expected.m[0][0])[i], 1e-5f) << i;

    ASSERT_TRUE(useModelCamera(view, *model, 1));
    const mat4 ortho2 = mat4::orthographic(-2, 2, -3, 3, 1, 9);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR((&view.projection.m[0][0])[i], (&ortho2.m[0][0])[i], 1e-5f) << i;

    // No far plane: depth stays inside the clip volume however far.
    ASSERT_TRUE(useModelCamera(view, *model, 3));
    EXPECT_NEAR(view.projection.m[0][0] * 2, view.projection.m[1][1], 1e-5f) << "the camera's own aspect";
    EXPECT_LT(clipOf(view, vec3(0, 0, -1e3f)).z, 1.0f);
    EXPECT_GT(clipOf(view, vec3(0, 0, -0.02f)).z, -1.0f);

    const RenderView before = view;
    for (const int index : { 2, 4, -1 }) {
        EXPECT_FALSE(useModelCamera(view, *model, index)) << index;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ((&view.view.m[0][0])[i], (&before.view.m[0][0])[i]) << index;
    }
}

TEST(RenderView, TheFilesLightsShineFromTheirNodes)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), ModelMaterial());
    ModelLight spot;
    spot.type = ModelLight::Type::spot;
    spot.color = vec3(1, 0.5f, 0.25f);
    spot.intensity = 40;
    spot.range = 12;
    spot.innerConeAngle = 0.1f;
    spot.outerConeAngle = 0.4f;
    ModelLight sun;
    sun.type = ModelLight::Type::directional;
    model->lights = { spot, sun };
    ModelNode a;
    a.light = 0;
    a.translation = vec3(0, 5, 0);
    a.rotation = quat::fromAxisAngle(vec3(1, 0, 0), -kPi / 2); // -z turned to -y: shining down
    model->nodes.push_back(a);
    model->roots.push_back(1);
    ModelNode b;
    b.light = 1;
    model->nodes.push_back(b); // not in the scene
    RenderView view;
    EXPECT_EQ(addModelLights(view, *model), 1);
    ASSERT_EQ(view.lights.size(), 1u);
    const RenderLight& l = view.lights[0];
    EXPECT_EQ(l.type, RenderLight::Type::spot);
    EXPECT_TRUE(nearVec(l.position, vec3(0, 5, 0)));
    EXPECT_TRUE(nearVec(l.direction, vec3(0, -1, 0)));
    EXPECT_TRUE(nearVec(l.color, vec3(1, 0.5f, 0.25f)));
    EXPECT_EQ(l.intensity, 40);
    EXPECT_EQ(l.range, 12);
    EXPECT_EQ(l.innerConeAngle, 0.1f);
    EXPECT_EQ(l.outerConeAngle, 0.4f);

    // The usual start takes the file's lights, or the rig without them.
    EXPECT_EQ(viewModel(*model, 100, 100).lights.size(), 1u);
    model->nodes[1].light = -1;
    const RenderView rigged = viewModel(*model, 100, 100);
    EXPECT_EQ(rigged.lights.size(), 3u);
    EXPECT_GT(rigged.ambient.x, 0);
}

// The rig turns with the camera: its key light comes from the viewer's
// side whichever way the camera looks.
TEST(RenderView, TheDefaultRigFollowsTheCamera)
{
    for (const vec3& eye : { vec3(0, -5, 2), vec3(5, 0, 0), vec3(3, 3, 1) }) {
        RenderView view;
        view.view = mat4::lookAt(eye, vec3(0, 0, 0), vec3(0, 0, 1));
        addDefaultLights(view);
        ASSERT_EQ(view.lights.size(), 3u);
        vec3 towardsEye = eye;
        towardsEye.normalize();
        EXPECT_LT(view.lights[0].direction & towardsEye, -0.5f) << "the key light travels away from the viewer";
        EXPECT_GT(view.lights[2].direction & towardsEye, 0.5f) << "the rim light comes from behind";
    }
}

// An animated model is framed over its whole animation, a skinned one
// where its joints put it: the square (x and y from -1 to 1) slides to
// x = 10 and back in one animation, and in the other case hangs from a
// joint at y = 5.
TEST(RenderView, AnAnimatedModelIsFramedOverItsWholeAnimation)
{
    std::unique_ptr<Model> sliding = modelOf(makeSquare(), ModelMaterial());
    ModelAnimation slide;
    slide.name = "slide";
    AnimationSampler keys;
    keys.times = { 0, 1, 2 };
    keys.values = { 0, 0, 0, 10, 0, 0, 0, 0, 0 };
    keys.components = 3;
    slide.samplers.push_back(keys);
    slide.channels.push_back(AnimationChannel{ 0, 0, AnimationPath::translation });
    slide.duration = 2;
    sliding->animations.push_back(slide);

    std::unique_ptr<Model> hanging = modelOf(makeSquare(), ModelMaterial());
    hanging->nodes.resize(2);
    hanging->nodes[0].skin = 0;
    hanging->nodes[1].translation = vec3(0, 5, 0);
    hanging->roots = { 0, 1 };
    ModelPrimitive& square = hanging->meshes[0].primitives[0];
    square.joints[0].assign(static_cast<size_t>(square.mesh->numVertices), { 0, 0, 0, 0 });
    square.weights[0].assign(static_cast<size_t>(square.mesh->numVertices), vec4(1, 0, 0, 0));
    ModelSkin skin;
    skin.joints = { 1 };
    skin.inverseBindMatrices = { mat4::identity() };
    hanging->skins.push_back(skin);

    const struct {
        const char* name;
        const Model* model;
        vec3 min, max;
    } cases[] = {
        { "sliding", sliding.get(), vec3(-1, -1, 0), vec3(11, 1, 0) },
        { "hanging from a joint", hanging.get(), vec3(-1, 4, 0), vec3(1, 6, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundingBox box = getAnimatedBounds(*c.model);
        EXPECT_TRUE(nearVec(box.min, c.min));
        EXPECT_TRUE(nearVec(box.max, c.max));
        const RenderView view = frameModel(*c.model, 300, 300);
        const RenderView atRest = frameModel(*c.model, 300, 300, getModelBounds(*c.model));
        bool restShowsAll = true;
        for (int corner = 0; corner < 4; corner++) {
            const vec3 p((corner & 1) ? c.max.x : c.min.x, (corner & 2) ? c.max.y : c.min.y, 0);
            const vec3 clip = clipOf(view, p);
            EXPECT_LT(std::fabs(clip.x), 1) << corner;
            EXPECT_LT(std::fabs(clip.y), 1) << corner;
            const vec3 rest = clipOf(atRest, p);
            restShowsAll = restShowsAll && std::fabs(rest.x) < 1 && std::fabs(rest.y) < 1;
        }
        EXPECT_FALSE(restShowsAll) << "the bind pose's box alone would leave part of it out";
    }
}
