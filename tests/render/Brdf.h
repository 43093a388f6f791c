#pragma once

// glTF's metallic-roughness BRDF evaluated on the CPU in double precision,
// written from the format's own description (Lambert diffuse, the GGX
// distribution, Smith's separable masking-shadowing and Schlick's Fresnel
// term), for the expectations of the shading tests.

struct Colour {
    double r = 0, g = 0, b = 0;
};

struct Direction {
    double x = 0, y = 0, z = 0;
};

struct SurfaceMaterial {
    Colour base;
    double metallic = 0;
    double roughness = 1;
};

// The light leaving the surface towards the viewer: the BRDF times the
// irradiance of one light of radiance `light` arriving from the unit
// direction l (towards the light), the surface's unit normal n and the unit
// direction v towards the viewer. Black when the light is behind the
// surface.
Colour shade(const SurfaceMaterial& material, const Direction& n, const Direction& l, const Direction& v,
             const Colour& light);

// The same with the lobe given directly: the diffuse colour, the
// reflectance at normal incidence and the GGX width alpha (roughness
// squared), as a specular-glossiness reading gives them.
Colour shadeLobe(const Colour& diffuseColour, const Colour& f0, double alpha, const Direction& n,
                 const Direction& l, const Direction& v, const Colour& light);

Direction unit(double x, double y, double z);
