/*
 * Builds the camera and lights a model is drawn with. The framing camera is derived from a
 * bounding box and the model's up axis; a camera from the file replaces its matrices but keeps the
 * viewport size. Lights are appended to the view's list, either from the scene's nodes or as a
 * default rig. The default rig is turned by the inverse view matrix, so the camera has to be
 * settled before it is added; viewModel runs the steps in that order.
 */
#include "render/RenderView.h"

#include "model/Animation.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>

namespace {

const float kFramingFov = 0.7853982f; // 45 degrees
// In radians, about 20 degrees above the model's front.
const float kFramingElevation = 0.35f;

float aspectOf(int width, int height)
{
    // A viewport without an area counts as square, which avoids a division by zero.
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

vec3 normalized(vec3 v, const vec3& fallback)
{
    // A NaN length fails the comparison and an infinite one fails isfinite, so both give the
    // fallback, as does a vector too short to have a direction.
    const float length = v.length();
    return length > 1e-12f && std::isfinite(length) ? v * (1 / length) : fallback;
}

// A perspective projection without a far plane: depth tends to 1 as the
// distance grows.
mat4 infinitePerspective(float fovy, float aspect, float zNear)
{
    // The finite projection's limit as the far plane recedes.
    mat4 r = mat4::perspective(fovy, aspect, zNear, 2 * zNear);
    // The two clip planes affect only these two depth entries, so the far plane passed above is a
    // placeholder. Depth becomes 1 - 2 * zNear / distance: -1 at the near plane, 0.8 at ten times
    // its distance.
    r.m[2][2] = -1;
    r.m[3][2] = -2 * zNear;
    return r;
}

// The direction the framing camera looks at a model's front from: across
// up, the first of +z, -y and +x that is not along it.
vec3 frontOf(const vec3& up)
{
    for (const vec3& axis : { vec3(0, 0, 1), vec3(0, -1, 0), vec3(1, 0, 0) }) {
        // Removes the part of the axis that lies along up, which must be unit length. What remains
        // is as long as the sine of the angle between them, so 0.3 rejects axes within about 17
        // degrees of up. With up = +z the first axis leaves nothing and -y is taken.
        const vec3 across = axis - up * (axis & up);
        if (across.length() > 0.3f)
            return normalized(across, axis);
    }
    return vec3(0, 0, 1);
}

} // namespace

vec3 getEyePosition(const RenderView& view)
{
    // A view matrix that only shifts the model 5 units down -z gives an eye at (0, 0, 5).
    return view.view.inverse().transformPoint(vec3(0, 0, 0));
}

BoundingBox getAnimatedBounds(const Model& model)
{
    // A model with nothing that can move it takes the plain bounds below and skips the sampling of
    // animations.
    bool moves = !model.animations.empty() || !model.skins.empty();
    for (const ModelMesh& mesh : model.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives)
            moves = moves || !primitive.targets.empty();
    if (!moves)
        return getModelBounds(model);
    const AnimationState state(model);
    // Starts from the pose without an animation, then grows by the box of each animation, so the
    // result covers them all.
    BoundingBox box = state.computeBounds(-1);
    for (int a = 0; a < state.animationCount(); a++) {
        const BoundingBox over = state.computeBounds(a);
        // An empty box has its min above its max; adding those two corners would stretch the
        // result with meaningless points.
        if (over.min.x <= over.max.x) {
            box.addVertex(over.min);
            box.addVertex(over.max);
        }
    }
    return box;
}

RenderView frameModel(const Model& model, int width, int height)
{
    return frameModel(model, width, height, getAnimatedBounds(model));
}

// Puts the eye far enough from the box's centre for the sphere around the box to fit the view.
// Negative sizes are stored as 0, and a viewport without an area is framed as a square one.
RenderView frameModel(const Model& model, int width, int height, const BoundingBox& box)
{
    RenderView view;
    view.width = std::max(width, 0);
    view.height = std::max(height, 0);
    vec3 centre(0, 0, 0);
    float radius = 1;
    // An empty box keeps the unit sphere at the origin, so a model without vertices still gets a
    // valid camera.
    if (box.min.x <= box.max.x) {
        centre = (box.min + box.max) * 0.5f;
        radius = (box.max - box.min).length() / 2;
        // The negated comparison also catches NaN. A box shrunk to a point would otherwise put the
        // eye on its own target.
        if (!(radius > 1e-6f) || !std::isfinite(radius))
            radius = 1;
    }
    const vec3 up = normalized(model.up, vec3(0, 1, 0));
    const vec3 front = frontOf(up);
    const float aspect = aspectOf(width, height);
    // The sphere around the box fits the narrower of the two fields of view.
    const float fovx = 2 * std::atan(std::tan(kFramingFov / 2) * aspect);
    // The sine, not the tangent, makes the view's edge touch the sphere rather than cut it. In a
    // square viewport the distance is radius / sin(22.5 degrees), about 2.61 radii; at an aspect
    // of 0.5 the horizontal field is the narrower one and the distance grows to about 4.93 radii.
    const float distance = radius / std::sin(std::min(kFramingFov, fovx) / 2);
    // front and up are unit length and perpendicular, so the sum in brackets is unit length too
    // and the eye lies exactly at the distance.
    const vec3 eye = centre + (front * std::cos(kFramingElevation) + up * std::sin(kFramingElevation)) * distance;
    view.view = mat4::lookAt(eye, centre, up);
    const float zNear = std::max(distance - radius * 1.5f, distance * 0.01f);
    // The far plane lies one and a half radii beyond the centre, leaving half a radius of slack
    // behind the sphere.
    view.projection = mat4::perspective(kFramingFov, aspect, zNear, distance + radius * 1.5f);
    return view;
}

bool useModelCamera(RenderView& view, const Model& model, int camera)
{
    if (camera < 0 || static_cast<size_t>(camera) >= model.cameras.size())
        return false;
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    // Several nodes may carry the same camera; the first in the scene's order wins.
    for (const int index : model.sceneNodes()) {
        if (model.nodes[static_cast<size_t>(index)].camera != camera)
            continue;
        const ModelCamera& c = model.cameras[static_cast<size_t>(camera)];
        // The node's world transform takes camera space to model space; the view matrix goes the
        // other way.
        view.view = world[static_cast<size_t>(index)].inverse();
        // The fallback reads the view's own size, so width and height must be set before this
        // call.
        const float aspect = c.aspectRatio > 0 ? c.aspectRatio : aspectOf(view.width, view.height);
        const float zNear = c.znear > 0 ? c.znear : 0.01f;
        if (c.type == ModelCamera::Type::orthographic) {
            // An orthographic projection needs a finite far plane, so a missing one, or one not
            // beyond the near plane, becomes the near plane plus 1000.
            const float zFar = c.zfar > zNear ? c.zfar : zNear + 1000;
            view.projection = mat4::orthographic(-c.xmag, c.xmag, -c.ymag, c.ymag, zNear, zFar);
        } else if (c.zfar > zNear) {
            view.projection = mat4::perspective(c.yfov, aspect, zNear, c.zfar);
        } else {
            // A perspective camera without a usable far plane is given an unlimited one.
            view.projection = infinitePerspective(c.yfov, aspect, zNear);
        }
        return true;
    }
    return false;
}

// Works per node, not per light: a light carried by two nodes is added twice and counted twice.
// Lights already in the view stay in front of the new ones.
int addModelLights(RenderView& view, const Model& model)
{
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    int added = 0;
    for (const int index : model.sceneNodes()) {
        const int light = model.nodes[static_cast<size_t>(index)].light;
        if (light < 0 || static_cast<size_t>(light) >= model.lights.size())
            continue;
        const ModelLight& source = model.lights[static_cast<size_t>(light)];
        const mat4& placed = world[static_cast<size_t>(index)];
        RenderLight l;
        l.type = source.type == ModelLight::Type::directional ? RenderLight::Type::directional
                 : source.type == ModelLight::Type::spot     ? RenderLight::Type::spot
                                                             : RenderLight::Type::point;
        l.position = placed.transformPoint(vec3(0, 0, 0));
        // A scale in the node's transform would change the vector's length, so it is made unit
        // length again.
        l.direction = normalized(placed.transformDirection(vec3(0, 0, -1)), vec3(0, 0, -1));
        l.color = source.color;
        l.intensity = source.intensity;
        l.range = source.range;
        l.innerConeAngle = source.innerConeAngle;
        l.outerConeAngle = source.outerConeAngle;
        view.lights.push_back(l);
        added++;
    }
    return added;
}

void addDefaultLights(RenderView& view)
{
    // Directions in eye space, the way each light travels, carried into the
    // model's space by the camera.
    const mat4 eyeToModel = view.view.inverse();
    const struct {
        vec3 travel;
        float intensity;
    } rig[] = {
        { vec3(0.5f, -0.6f, -0.62f), 2.6f },  // key: from the upper left, in front
        { vec3(-0.8f, -0.1f, -0.6f), 0.8f },  // fill: from the right
        { vec3(0.1f, -0.5f, 0.86f), 1.2f },   // rim: from behind and above
    };
    for (const auto& r : rig) {
        RenderLight l;
        l.type = RenderLight::Type::directional;
        // The rig's vectors are not unit length as written, and the camera's transform may scale
        // them, hence a normalisation on each side of it.
        l.direction = normalized(eyeToModel.transformDirection(normalized(r.travel, vec3(0, 0, -1))),
                                 vec3(0, 0, -1));
        l.intensity = r.intensity;
        view.lights.push_back(l);
    }
    // Replaces whatever ambient light the view had.
    view.ambient = vec3(0.12f, 0.12f, 0.13f);
}

RenderView viewModel(const Model& model, int width, int height, int camera)
{
    RenderView view = frameModel(model, width, height);
    // The result can be ignored: on failure the view still holds the framing camera set above.
    if (camera >= 0)
        useModelCamera(view, model, camera);
    // Comes after the camera because the default rig is fixed to it. A model with lights of its
    // own gets only a faint ambient light.
    if (addModelLights(view, model) == 0)
        addDefaultLights(view);
    else
        view.ambient = vec3(0.03f, 0.03f, 0.03f);
    return view;
}
