#pragma once

// What a ModelRenderer draws a model as: the camera (a view and a
// projection matrix), the viewport and the lights, in the model's space.
// Plain data: a program may fill it itself, or start from the helpers
// below, which frame a model by its bounds, take one of the file's cameras
// or its KHR_lights_punctual lights, or set up a default light rig.

#include "math/Matrix.h"
#include "math/Vector.h"

#include <vector>

class BoundingBox;
class Model;

// One punctual light in the model's space. Intensities are glTF's: a
// directional light's in lux, a point or spot light's in candela (falling
// off with the square of the distance).
struct RenderLight {
    enum class Type { directional, point, spot };
    Type type = Type::directional;
    vec3 position = vec3(0, 0, 0);   // point and spot lights
    vec3 direction = vec3(0, 0, -1); // the way the light travels (directional and spot lights)
    vec3 color = vec3(1, 1, 1);      // linear
    float intensity = 1;
    float range = 0; // 0: unlimited
    float innerConeAngle = 0;
    float outerConeAngle = 0.7853982f;
};

struct RenderView {
    // Model space to eye space (the eye at the origin looking down -z),
    // and eye space to clip space.
    mat4 view = mat4::identity();
    mat4 projection = mat4::identity();
    // The window rectangle drawn into, in pixels from the bottom left; a
    // width or height of 0 keeps the GL viewport the program set.
    int x = 0, y = 0, width = 0, height = 0;
    // At most ModelRenderer::maxLights are used, the first ones.
    std::vector<RenderLight> lights;
    // Linear light that reaches every surface from all around, times its
    // colour and occlusion, so the sides no light faces are not black.
    vec3 ambient = vec3(0, 0, 0);
};

// A perspective camera that shows the whole model (getAnimatedBounds) in a
// viewport of width x height, looking at it from its front and a little
// above, with the model's up axis (Model::up) upwards on the screen. The
// front is +z for a model whose up is +y, -y for one whose up is +z (else
// the first axis across up). No lights.
RenderView frameModel(const Model& model, int width, int height);
// The same camera around a box the program has (getAnimatedBounds kept
// from before, say: it samples every animation).
RenderView frameModel(const Model& model, int width, int height, const BoundingBox& bounds);

// The box around everything the model's draws can show, in its space: for
// a model with skins, morph targets or animations, the scene skinned and
// morphed at its nodes and over each of its animations
// (AnimationState::computeBounds), so that a camera framing it keeps the
// whole animation in view; getModelBounds for any other. An empty box (min
// above max) for a model without vertices.
BoundingBox getAnimatedBounds(const Model& model);

// Puts the view's camera where the file's camera `camera` (Model::cameras)
// is: at the first node of the scene that carries it, with its type, field
// of view, aspect ratio (the viewport's when it gives none) and clipping
// planes. False, with the view unchanged, when the index is out of range
// or no node of the scene carries that camera.
bool useModelCamera(RenderView& view, const Model& model, int camera);

// Adds the model's KHR_lights_punctual lights, each where its node of the
// scene places it (shining along the node's -z); returns how many.
int addModelLights(RenderView& view, const Model& model);

// Adds three directional lights fixed to the view's camera: a key light
// from the upper left in front, a weaker fill from the right and a rim
// light from behind, with a little ambient light. Call it once the camera
// is set.
void addDefaultLights(RenderView& view);

// The usual start: the file's camera `camera` when it has that one (-1:
// none), else the framing camera; the file's lights, else the default rig.
RenderView viewModel(const Model& model, int width, int height, int camera = -1);

// The eye's position in the model's space: where the view matrix puts the
// origin of eye space.
vec3 getEyePosition(const RenderView& view);
