// Lit pixels against the BRDF evaluated here on the CPU: a sphere of known
// material under one directional light, sampled where its normal is known
// from the pixel's place; each kind of light with its fall-off; many lights
// at once; the normal map with its scale, the metallic-roughness map,
// occlusion and MTL's specular reading.

#include "render/ModelRenderer.h"
#include "tests/render/Brdf.h"
#include "tests/render/RenderFixtures.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What a pixel of a lit square (facing +z, seen from +z orthographically)
// stores at the view's point (sx, sy) for one light.
Rgba expectedOnSquare(const SurfaceMaterial& surface, const RenderLight& light, double sx, double sy,
                      const Direction& normal = { 0, 0, 1 })
{
    Direction l;
    double radiance = light.intensity;
    if (light.type == RenderLight::Type::directional) {
        l = unit(-light.direction.x, -light.direction.y, -light.direction.z);
    } else {
        const double dx = light.position.x - sx, dy = light.position.y - sy, dz = light.position.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        l = unit(dx, dy, dz);
        radiance /= d * d;
        if (light.range > 0)
            radiance *= std::max(0.0, std::min(1.0, 1 - std::pow(d / light.range, 4)));
        if (light.type == RenderLight::Type::spot) {
            const Direction spot = unit(light.direction.x, light.direction.y, light.direction.z);
            const double cd = -(spot.x * l.x + spot.y * l.y + spot.z * l.z);
            const double inner = std::cos(light.innerConeAngle), outer = std::cos(light.outerConeAngle);
            const double t = std::max(0.0, std::min(1.0, (cd - outer) / (inner - outer)));
            radiance *= t * t;
        }
    }
    const Colour c = shade(surface, normal, l, { 0, 0, 1 },
                           { radiance * light.color.x, radiance * light.color.y, radiance * light.color.z });
    return storedColour(c.r, c.g, c.b);
}

ModelMaterial litMaterial(const SurfaceMaterial& s)
{
    ModelMaterial m;
    m.baseColorFactor = vec4(static_cast<float>(s.base.r), static_cast<float>(s.base.g), static_cast<float>(s.base.b), 1);
    m.metallicFactor = static_cast<float>(s.metallic);
    m.roughnessFactor = static_cast<float>(s.roughness);
    return m;
}

RenderLight directional(const vec3& travel, float intensity)
{
    RenderLight l;
    l.type = RenderLight::Type::directional;
    l.direction = travel;
    l.intensity = intensity;
    return l;
}

} // namespace

// The sphere fills the view; at the view's point (x, y) inside it the
// normal is (x, y, sqrt(1 - x^2 - y^2)) and the viewer lies along +z.
TEST(RenderShading, ASphereMatchesTheBrdfAtEveryPixelSampled)
{
    const struct {
        const char* name;
        SurfaceMaterial surface;
        vec3 travel;
        float intensity;
    } cases[] = {
        { "rough dielectric", { { 0.8, 0.3, 0.2 }, 0, 0.9 }, vec3(-0.3f, -0.4f, -1), 3 },
        { "glossy dielectric", { { 0.2, 0.4, 0.8 }, 0, 0.35 }, vec3(0.4f, -0.5f, -1), 3 },
        { "half metal", { { 0.9, 0.7, 0.3 }, 0.5, 0.5 }, vec3(-0.5f, 0.2f, -1), 2.5f },
        { "polished metal", { { 0.95, 0.64, 0.54 }, 1, 0.25 }, vec3(0.2f, 0.3f, -1), 2 },
        // From the side and a little behind, where Fresnel's term counts.
        { "grazing light", { { 0.3, 0.5, 0.3 }, 0, 0.3 }, vec3(1, 0, 0.3f), 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = modelOf(makeSphere(192, 96), litMaterial(c.surface));
        RenderView view = squareView();
        view.lights.push_back(directional(c.travel, c.intensity));
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        const Direction l = unit(-c.travel.x, -c.travel.y, -c.travel.z);
        int sampled = 0;
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++) {
                const int px = 4 + i * 8, py = 4 + j * 8;
                const double x = (px + 0.5) / kViewSize * 2 - 1, y = (py + 0.5) / kViewSize * 2 - 1;
                if (x * x + y * y > 0.8)
                    continue;
                sampled++;
                const Colour e = shade(c.surface, unit(x, y, std::sqrt(1 - x * x - y * y)), l, { 0, 0, 1 },
                                       { c.intensity, c.intensity, c.intensity });
                EXPECT_TRUE(closeTo(pixelAt(px, py), storedColour(e.r, e.g, e.b), 3)) << px << ", " << py;
            }
        EXPECT_GE(sampled, 36);
        EXPECT_TRUE(closeTo(pixelAtView(0.99, 0.99), { 0, 0, 0, 255 }, 0)) << "outside the sphere";
    }
}

// Each kind of light on a square of rough white-ish material, at points
// nearer and farther from it.
TEST(RenderShading, EachLightFallsOffAsItsKindSays)
{
    const SurfaceMaterial surface = { { 0.7, 0.7, 0.7 }, 0, 0.8 };
    RenderLight point;
    point.type = RenderLight::Type::point;
    point.position = vec3(0.2f, -0.1f, 1.5f);
    point.intensity = 6;
    point.color = vec3(1, 0.8f, 0.6f);
    RenderLight ranged = point;
    ranged.range = 2.2f;
    RenderLight spot;
    spot.type = RenderLight::Type::spot;
    spot.position = vec3(0, 0, 1);
    spot.direction = vec3(0, 0, -1);
    spot.intensity = 2;
    spot.innerConeAngle = 0.2f;
    spot.outerConeAngle = 0.5f;
    const struct {
        const char* name;
        RenderLight light;
    } cases[] = {
        { "directional", directional(vec3(0.3f, 0.2f, -1), 2.5f) },
        { "point", point },
        { "point with a range", ranged },
        { "spot", spot },
    };
    const double points[][2] = { { 0, 0 }, { 0.3, 0 }, { -0.5, 0.5 }, { 0.8, -0.4 }, { -0.9, -0.9 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = modelOf(makeSquare(), litMaterial(surface));
        RenderView view = squareView();
        view.lights.push_back(c.light);
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        for (const auto& p : points) {
            // At the pixel's centre.
            const int px = static_cast<int>((p[0] + 1) / 2 * kViewSize), py = static_cast<int>((p[1] + 1) / 2 * kViewSize);
            const double x = (px + 0.5) / kViewSize * 2 - 1, y = (py + 0.5) / kViewSize * 2 - 1;
            EXPECT_TRUE(closeTo(pixelAt(px, py), expectedOnSquare(surface, c.light, x, y), 2)) << x << ", " << y;
        }
    }
}

// Sixteen lights count; those after them do not.
TEST(RenderShading, UpToSixteenLightsAddUp)
{
    const SurfaceMaterial surface = { { 0.6, 0.5, 0.4 }, 0, 1 };
    for (const int count : { 1, 8, 16, 20 }) {
        SCOPED_TRACE(count);
        std::unique_ptr<Model> model = modelOf(makeSquare(), litMaterial(surface));
        RenderView view = squareView();
        for (int i = 0; i < count; i++)
            view.lights.push_back(directional(vec3(0.2f, 0.1f, -1), 0.15f));
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        const RenderLight all = directional(vec3(0.2f, 0.1f, -1), 0.15f * std::min(count, ModelRenderer::maxLights));
        EXPECT_TRUE(closeTo(pixelAtView(0, 0), expectedOnSquare(surface, all, 1.0 / kViewSize, 1.0 / kViewSize), 2));
    }
}

// A normal map tilting the normal towards +u, lit from that side: the
// map's x runs along the tangent, its scale shortens x and y; the
// metallic-roughness map's blue and green scale the factors.
TEST(RenderShading, MapsChangeTheNormalMetallicAndRoughness)
{
    TempDir dir;
    const std::string tilted = writeUniformPicture(dir, "tilted.png", 2, 2, { 204, 128, 230 });
    const std::string metalRough = writeUniformPicture(dir, "mr.png", 2, 2, { 0, 153, 255 });
    // The map's vector as decoded: each byte b is b / 255 * 2 - 1.
    auto decoded = [](double scale) {
        return unit((204 / 255.0 * 2 - 1) * scale, (128 / 255.0 * 2 - 1) * scale, 230 / 255.0 * 2 - 1);
    };
    const RenderLight light = directional(vec3(-0.6f, 0, -0.8f), 2.5f);
    const struct {
        const char* name;
        const std::string* normalMap;
        float normalScale;
        const std::string* mrMap;
        SurfaceMaterial factors; // as given to the material
        SurfaceMaterial shaded;  // with the maps applied
        Direction normal;
    } cases[] = {
        { "flat", nullptr, 1, nullptr, { { 0.8, 0.8, 0.8 }, 0, 0.6 }, { { 0.8, 0.8, 0.8 }, 0, 0.6 }, { 0, 0, 1 } },
        { "normal map", &tilted, 1, nullptr, { { 0.8, 0.8, 0.8 }, 0, 0.6 }, { { 0.8, 0.8, 0.8 }, 0, 0.6 }, decoded(1) },
        { "normal map at half scale", &tilted, 0.5f, nullptr, { { 0.8, 0.8, 0.8 }, 0, 0.6 },
          { { 0.8, 0.8, 0.8 }, 0, 0.6 }, decoded(0.5) },
        { "metallic-roughness map", nullptr, 1, &metalRough, { { 0.9, 0.6, 0.3 }, 0.8, 0.9 },
          { { 0.9, 0.6, 0.3 }, 0.8, 0.9 * 153 / 255.0 }, { 0, 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = modelOf(makeSquare(), litMaterial(c.factors));
        ModelMaterial& m = model->materials[0];
        if (c.normalMap) {
            m.normalMap.texture = addTexture(*model, *c.normalMap);
            m.normalMap.scale = c.normalScale;
        }
        if (c.mrMap)
            m.metallicRoughnessMap.texture = addTexture(*model, *c.mrMap);
        RenderView view = squareView();
        view.lights.push_back(light);
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        EXPECT_TRUE(closeTo(pixelAtView(0.1, 0.1), expectedOnSquare(c.shaded, light, 0.1, 0.1, c.normal), 2));
    }
}

// Occlusion darkens the light from all around, by its strength, and no
// punctual light; emission comes on top.
TEST(RenderShading, OcclusionDarkensOnlyTheAmbientLight)
{
    TempDir dir;
    const std::string occlusion = writeUniformPicture(dir, "ao.png", 2, 2, { 102, 255, 255 });
    const SurfaceMaterial surface = { { 0.5, 0.6, 0.7 }, 0, 1 };
    const double ao = 102 / 255.0;
    const struct {
        const char* name;
        float strength;
        bool ambient, light;
    } cases[] = {
        { "ambient, full strength", 1, true, false },
        { "ambient, half strength", 0.5f, true, false },
        { "a light only", 1, false, true },
    };
    const RenderLight light = directional(vec3(0, 0, -1), 1.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = modelOf(makeSquare(), litMaterial(surface));
        model->materials[0].occlusionMap.texture = addTexture(*model, occlusion);
        model->materials[0].occlusionMap.scale = c.strength;
        RenderView view = squareView();
        if (c.ambient)
            view.ambient = vec3(0.4f, 0.4f, 0.4f);
        if (c.light)
            view.lights.push_back(light);
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        Rgba expected = c.light ? expectedOnSquare(surface, light, 0, 0) : Rgba{ 0, 0, 0, 255 };
        if (c.ambient) {
            // Ambient light reaches the diffuse colour and the reflectance
            // at normal incidence (0.04 for a dielectric), times occlusion.
            const double o = 1 + c.strength * (ao - 1);
            expected = storedColour(0.4 * (0.5 + 0.04) * o, 0.4 * (0.6 + 0.04) * o, 0.4 * (0.7 + 0.04) * o);
        }
        EXPECT_TRUE(closeTo(pixelAtView(0.1, 0.1), expected, 2));
    }
}

// MTL's Kd, Ks and Ns: F0 is Ks, the diffuse colour Kd less the largest
// part of Ks, and the lobe as wide as Phong's of exponent Ns, alpha =
// sqrt(2 / (Ns + 2)).
TEST(RenderShading, MtlMaterialsShadeWithTheirSpecularColourAndShininess)
{
    for (const float ns : { 10.0f, 200.0f }) {
        SCOPED_TRACE(ns);
        ModelMaterial m;
        m.specularGlossiness = true;
        m.baseColorFactor = vec4(0.6f, 0.3f, 0.2f, 1);
        m.specularColor = vec3(0.3f, 0.25f, 0.2f);
        m.shininess = ns;
        std::unique_ptr<Model> model = modelOf(makeSphere(192, 96), m);
        RenderView view = squareView();
        const vec3 travel(-0.2f, -0.3f, -1);
        view.lights.push_back(directional(travel, 2.5f));
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        const Colour diffuse = { 0.6 * 0.7, 0.3 * 0.7, 0.2 * 0.7 }, f0 = { 0.3, 0.25, 0.2 };
        const double alpha = std::sqrt(2 / (ns + 2.0));
        for (const auto& p : { std::array<int, 2>{ 36, 40 }, { 32, 32 }, { 20, 44 }, { 44, 20 }, { 38, 44 } }) {
            const double x = (p[0] + 0.5) / kViewSize * 2 - 1, y = (p[1] + 0.5) / kViewSize * 2 - 1;
            const Colour e = shadeLobe(diffuse, f0, alpha, unit(x, y, std::sqrt(1 - x * x - y * y)),
                                       unit(-travel.x, -travel.y, -travel.z), { 0, 0, 1 }, { 2.5, 2.5, 2.5 });
            EXPECT_TRUE(closeTo(pixelAt(p[0], p[1]), storedColour(e.r, e.g, e.b), 3)) << p[0] << ", " << p[1];
        }
    }
}
