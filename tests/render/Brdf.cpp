/*
 * Turns a material's base colour, metallic and roughness into a diffuse colour, a reflectance and
 * a lobe width, then works out the reflected light per channel from the cosines between normal,
 * light, viewer and half vector.
 */
#include "tests/render/Brdf.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

double dot(const Direction& a, const Direction& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

Direction unit(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    return { x / length, y / length, z / length };
}

Colour shadeLobe(const Colour& diffuseColour, const Colour& f0, double alpha, const Direction& n,
                 const Direction& l, const Direction& v, const Colour& light)
{
    const double nl = dot(n, l);
    // Also keeps nl above zero for the division in vis.
    if (nl <= 0)
        return {};
    // Only this cosine ignores which side the viewer is on; h is still built from v as given.
    const double nv = std::abs(dot(n, v));
    const Direction h = unit(l.x + v.x, l.y + v.y, l.z + v.z);
    const double nh = std::max(dot(n, h), 0.0);
    const double vh = std::max(dot(v, h), 0.0);
    // With alpha 0.5, a2 is 0.25 and d peaks at 4 / pi where nh is 1; with alpha 1, d is 1 / pi at
    // every angle.
    const double a2 = alpha * alpha;
    // D: Trowbridge-Reitz. G: Smith's product of one term per direction,
    // each 2 (n.x) / ((n.x) + sqrt(a2 + (1 - a2)(n.x)^2)); the BRDF
    // divides it by 4 (n.l)(n.v).
    const double d = a2 / (kPi * std::pow(nh * nh * (a2 - 1) + 1, 2));
    const double gl = 2 * nl / (nl + std::sqrt(a2 + (1 - a2) * nl * nl));
    const double gv = 2 * nv / (nv + std::sqrt(a2 + (1 - a2) * nv * nv));
    const double vis = gl * gv / (4 * nl * nv);
    // The clamped vh keeps this within 0 to 1: at vh 0.5 it is 0.03125, which lifts a reflectance
    // of 0.04 to 0.07.
    const double weight = std::pow(1 - vh, 5);
    auto channel = [&](double diffuse, double reflectance, double radiance) {
        const double f = reflectance + (1 - reflectance) * weight;
        // Diffuse gets only the share f leaves over, so a channel with f at 1 has none.
        return ((1 - f) * diffuse / kPi + f * d * vis) * nl * radiance;
    };
    return { channel(diffuseColour.r, f0.r, light.r), channel(diffuseColour.g, f0.g, light.g),
             channel(diffuseColour.b, f0.b, light.b) };
}

Colour shade(const SurfaceMaterial& material, const Direction& n, const Direction& l, const Direction& v,
             const Colour& light)
{
    // The dielectric's diffuse base under a 4% reflectance, and the metal
    // reflecting its base colour, blended by metallic.
    const double m = material.metallic;
    const Colour diffuse = { material.base.r * (1 - m), material.base.g * (1 - m), material.base.b * (1 - m) };
    const Colour f0 = { 0.04 * (1 - m) + material.base.r * m, 0.04 * (1 - m) + material.base.g * m,
                        0.04 * (1 - m) + material.base.b * m };
    // Roughness 0.5 gives alpha 0.25, which shadeLobe squares again to 0.0625.
    return shadeLobe(diffuse, f0, material.roughness * material.roughness, n, l, v, light);
}
