#pragma once

// What the renderer's tests share: small models built in the test (a
// square, a sphere, maps from picture files), views that put a known part
// of the model on known pixels, pixels read back, and the colour arithmetic
// the expectations are computed with, written here from the formulas and
// not taken from the renderer.

#include "model/Model.h"
#include "render/RenderView.h"
#include "tests/support/TempDir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using Rgba = std::array<int, 4>;

// The square from (-1, -1) to (1, 1) in the z = 0 plane, facing +z, u
// along +x and v along +y from (0, 0) at the lower left to (1, 1).
std::unique_ptr<Mesh> makeSquare();
// The unit sphere about the origin, its normals its positions, u round
// the y axis and v from the bottom pole (0) to the top one (1).
std::unique_ptr<Mesh> makeSphere(int slices, int stacks);

// A model whose one root node draws one primitive of mesh with material
// (added as material 0).
std::unique_ptr<Model> modelOf(std::unique_ptr<Mesh> mesh, const ModelMaterial& material);
// Adds a mesh of one primitive drawn with material; returns its index.
int addMesh(Model& model, std::unique_ptr<Mesh> mesh, int material);
// Adds a node drawing mesh `mesh` of the model at the translation and
// scale, as a root; returns its index.
int addNode(Model& model, int mesh, const vec3& translation, const vec3& scale = vec3(1, 1, 1));
// Adds the picture file as a texture with its own sampler, as a reader
// would: decoded by loadImage, flipV where it is stored top row first.
int addTexture(Model& model, const std::string& path, const ModelSampler& sampler = ModelSampler());
// A sampler that picks texels without filtering.
ModelSampler nearestSampler();

// Pictures given top row first, components (3 or 4, alpha opaque) bytes a
// pixel: size x size pixels of four quadrants, red and green above, blue
// and white below; and 4 x 4 pixels of middle tones, each its own.
using PictureBytes = std::vector<unsigned char>;
PictureBytes quadrantPixels(int size, int components);
PictureBytes tonePixels(int components);
// The 4 x 4 RGBA pixels as a DDS file marked sRGB (DXGI's
// R8G8B8A8_UNORM_SRGB); its path.
std::string writeSrgbDds(const TempDir& dir, const std::string& name, const PictureBytes& rgba);

// Pixels of the tests' views: a square viewport at the window's lower left.
const int kViewSize = 64;
// An orthographic camera on the +z axis (or the -z axis, from behind)
// looking at the origin, showing x and y from -1 to 1 over the viewport:
// the square fills it. No lights, no ambient light.
RenderView squareView(bool fromBehind = false);

// Clears colour (to background, given as stored bytes) and depth.
void clearView(const Rgba& background = { 0, 0, 0, 255 });
// The pixel of the back buffer at (x, y) from the lower left.
Rgba pixelAt(int x, int y);
// The pixel at the viewport's point (sx, sy), each from -1 to 1.
Rgba pixelAtView(double sx, double sy);

// The pixels at the centres of a grid of cells x cells over the view, the
// bottom row first; and what a picture of as many pixels, given top row
// first (3 bytes a pixel), shows at the same cell.
std::vector<Rgba> cellCentres(int cells);
Rgba pictureCell(const PictureBytes& rgb, int cells, size_t cell);

// Whether the framebuffer drawn into encodes sRGB (blending then happens
// on linear values).
bool framebufferEncodesSrgb();

// sRGB's transfer functions on values from 0 to 1, and a stored byte.
double srgbToLinear(double encoded);
double linearToSrgb(double linear);
int storedByte(double linear);
// The bytes a framebuffer stores for a linear colour: sRGB-encoded.
Rgba storedColour(double r, double g, double b);
double linearOfByte(int stored);

// A pixel's red, green and blue against an expectation, each within
// tolerance levels (alpha is not compared: the window may not store it).
testing::AssertionResult closeTo(const Rgba& actual, const Rgba& expected, int tolerance);

// What the test changes of the GL state and the renderer must leave: the
// program, the vertex array, bindings (the maps' units, the buffer textures
// of units 8 to 10, the texture and transform feedback buffers), enables
// and functions.
std::vector<GLint> glStateSnapshot();
