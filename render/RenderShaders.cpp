// The renderer's built-in GLSL. GLSL 3.30 core: no built-in variable of the
// compatibility profile, so that both profiles take it.

#include "render/ModelRenderer.h"

namespace {

// Attributes: the mesh's interleaved vertex (position, normal, tangent
// along +u, binormal along +v, first texture coordinate set, colour), the
// second set from a buffer of its own, per instance the node's transform
// into the model's space, and for skinning and morphing the joint
// influences (ModelPrimitive::influencesBuffer) with, per instance, where
// its joint matrices and morph weights start.
//
// The deformation is the CPU path's (model/Skinning.h), step for step:
// morph first (each target's displacements times its weight offset), then
// skin (the weighted joint matrices divided by the weights' sum; normals by
// the cofactor matrix), every direction made unit length.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 tangent;
layout(location = 3) in vec3 binormal;
layout(location = 4) in vec2 texCoord0;
layout(location = 5) in vec2 texCoord1;
layout(location = 6) in vec4 color;
layout(location = 7) in mat4 instanceTransform;
layout(location = 11) in uvec4 joints0;
layout(location = 12) in vec4 weights0;
layout(location = 13) in uvec4 joints1;
layout(location = 14) in vec4 weights1;
// x: the instance's first joint matrix, y: its joint count (0: not
// skinned), z: its first morph weight offset.
layout(location = 15) in ivec4 instanceDeform;

uniform mat4 viewProjection;

// Joint matrices as four RGBA32F texels (columns) each; one weight offset
// per morph target; the primitive's displacements, texel
// (target * 3 + attribute) * morphVertexCount + vertex.
uniform samplerBuffer jointMatrices;
uniform samplerBuffer morphWeights;
uniform samplerBuffer morphTargets;
uniform bool skinning;          // some instance of the draw is skinned
uniform int morphTargetCount;   // 0: not morphed
uniform int morphVertexCount;

out vec3 worldPosition;
out vec3 worldNormal;
out vec3 worldTangent;
out vec3 worldBinormal;
out vec2 uv0;
out vec2 uv1;
out vec4 vertexColor;

vec3 unit(vec3 v)
{
    float length2 = dot(v, v);
    return length2 > 0.0 ? v * inversesqrt(length2) : v;
}

void addInfluences(uvec4 joints, vec4 weights, inout mat4 blend, inout float sum)
{
    for (int i = 0; i < 4; i++) {
        // The model gave a weight of 0 to every influence that cannot count.
        if (weights[i] > 0.0 && int(joints[i]) < instanceDeform.y) {
            int at = 4 * (instanceDeform.x + int(joints[i]));
            blend += weights[i] * mat4(texelFetch(jointMatrices, at), texelFetch(jointMatrices, at + 1),
                                       texelFetch(jointMatrices, at + 2), texelFetch(jointMatrices, at + 3));
            sum += weights[i];
        }
    }
}

void main()
{
    vec3 p = position.xyz;
    vec3 n = normal;
    vec3 t = tangent;
    vec3 b = binormal;
    if (morphTargetCount > 0) {
        bool frameMoved = false;
        for (int k = 0; k < morphTargetCount; k++) {
            float w = texelFetch(morphWeights, instanceDeform.z + k).r;
            if (w == 0.0)
                continue;
            int at = 3 * k * morphVertexCount + gl_VertexID;
            vec4 moved = texelFetch(morphTargets, at);
            p += w * moved.xyz;
            n += w * texelFetch(morphTargets, at + morphVertexCount).xyz;
            t += w * texelFetch(morphTargets, at + 2 * morphVertexCount).xyz;
            frameMoved = frameMoved || moved.w != 0.0;
        }
        // The binormal made again from the moved frame, with its handedness.
        if (frameMoved)
            b = (dot(cross(normal, tangent), binormal) < 0.0 ? -1.0 : 1.0) * cross(n, t);
    }
    if (skinning && instanceDeform.y > 0) {
        mat4 blend = mat4(0.0);
        float sum = 0.0;
        addInfluences(joints0, weights0, blend, sum);
        addInfluences(joints1, weights1, blend, sum);
        if (sum > 0.0) {
            p = (blend * vec4(p, 1.0)).xyz / sum;
            mat3 s = mat3(blend);
            mat3 cofactor = mat3(cross(s[1], s[2]), cross(s[2], s[0]), cross(s[0], s[1]));
            n = (dot(s[0], cofactor[0]) < 0.0 ? -1.0 : 1.0) * (cofactor * n);
            t = s * t;
            b = s * b;
        }
    }
    n = unit(n);
    t = unit(t);
    b = unit(b);

    vec4 world = instanceTransform * vec4(p, 1.0);
    mat3 m = mat3(instanceTransform);
    // The cofactor matrix keeps normals across a non-uniform scale without
    // an inverse per vertex; a mirroring transform would turn them inwards.
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float handedness = dot(m[0], cross(m[1], m[2])) < 0.0 ? -1.0 : 1.0;
    worldPosition = world.xyz;
    worldNormal = handedness * (cofactor * n);
    worldTangent = m * t;
    worldBinormal = m * b;
    uv0 = texCoord0;
    uv1 = texCoord1;
    vertexColor = color;
    gl_Position = viewProjection * world;
}
)";

// glTF's metallic-roughness BRDF: Lambert diffuse and a GGX specular lobe
// with Smith's separable visibility term, mixed by
// Schlick's Fresnel term; an MTL material reads its Ks as F0 and its Ns as
// the lobe's width instead. Colours are linear throughout.
const char* const kFragmentShader = R"(#version 330 core
in vec3 worldPosition;
in vec3 worldNormal;
in vec3 worldTangent;
in vec3 worldBinormal;
in vec2 uv0;
in vec2 uv1;
in vec4 vertexColor;

layout(location = 0) out vec4 fragColor;

uniform sampler2D baseColorMap;
uniform sampler2D metallicRoughnessMap;
uniform sampler2D normalMap;
uniform sampler2D occlusionMap;
uniform sampler2D emissiveMap;
uniform sampler2D specularMap;
uniform sampler2D shininessMap;
uniform sampler2D alphaMap;

// Each map: mesh texture coordinates to sampling coordinates, and the set.
uniform mat3 baseColorTransform;
uniform mat3 metallicRoughnessTransform;
uniform mat3 normalTransform;
uniform mat3 occlusionTransform;
uniform mat3 emissiveTransform;
uniform mat3 specularTransform;
uniform mat3 shininessTransform;
uniform mat3 alphaTransform;
uniform int baseColorTexCoord;
uniform int metallicRoughnessTexCoord;
uniform int normalTexCoord;
uniform int occlusionTexCoord;
uniform int emissiveTexCoord;
uniform int specularTexCoord;
uniform int shininessTexCoord;
uniform int alphaTexCoord;

uniform vec4 baseColorFactor;
uniform float metallicFactor;
uniform float roughnessFactor;
uniform bool hasNormalMap;
uniform float normalScale;
uniform float occlusionStrength;
uniform vec3 emissive;        // factor times strength
uniform int alphaMode;        // 0 opaque, 1 mask, 2 blend
uniform float alphaCutoff;
uniform bool unlit;
uniform bool specularGlossiness;
uniform vec3 specularColor;
uniform float shininess;
// Colour maps the driver could not give an sRGB texture for.
uniform bool baseColorDecode;
uniform bool emissiveDecode;
// The alpha map (MTL's map_d) holds its value in alpha (a one-channel
// picture) rather than in red.
uniform bool alphaFromAlpha;

const int maxLights = 16;
uniform int lightCount;
uniform int lightType[maxLights];      // 0 directional, 1 point, 2 spot
uniform vec3 lightPosition[maxLights];
uniform vec3 lightDirection[maxLights]; // the way the light travels
uniform vec3 lightColor[maxLights];     // colour times intensity
uniform float lightRange[maxLights];    // 0: unlimited
uniform vec2 lightCone[maxLights];      // the cone's fall-off as scale and offset of the cosine
uniform vec3 ambientLight;
// w 1: the eye's position; w 0: the direction towards an orthographic
// camera, the same for every point.
uniform vec4 eyePosition;
// The framebuffer stores what it is given: the shader encodes sRGB itself.
uniform bool encodeOutput;

const float PI = 3.14159265358979;

vec4 sampleMap(sampler2D map, mat3 transform, int set)
{
    vec2 uv = set == 1 ? uv1 : uv0;
    return texture(map, (transform * vec3(uv, 1.0)).xy);
}

vec3 srgbToLinear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 linearToSrgb(vec3 c)
{
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 shadingNormal()
{
    vec3 n = normalize(worldNormal);
    if (hasNormalMap && dot(worldTangent, worldTangent) > 1e-12 && dot(worldBinormal, worldBinormal) > 1e-12) {
        vec3 t = normalize(worldTangent);
        vec3 b = normalize(worldBinormal);
        vec3 m = sampleMap(normalMap, normalTransform, normalTexCoord).xyz * 2.0 - 1.0;
        m.xy *= normalScale;
        vec3 mapped = mat3(t, b, n) * m;
        if (dot(mapped, mapped) > 1e-12)
            n = normalize(mapped);
    }
    // Only double-sided materials show their back faces: lit from that side.
    return gl_FrontFacing ? n : -n;
}

void main()
{
    vec4 baseMap = sampleMap(baseColorMap, baseColorTransform, baseColorTexCoord);
    if (baseColorDecode)
        baseMap.rgb = srgbToLinear(baseMap.rgb);
    vec4 base = baseColorFactor * baseMap * vertexColor;
    vec4 alphaTexel = sampleMap(alphaMap, alphaTransform, alphaTexCoord);
    base.a *= alphaFromAlpha ? alphaTexel.a : alphaTexel.r;
    if (alphaMode == 1 && base.a < alphaCutoff)
        discard;
    float alpha = alphaMode == 2 ? clamp(base.a, 0.0, 1.0) : 1.0;

    vec3 colour;
    if (unlit) {
        colour = base.rgb;
    } else {
        vec3 diffuseColour;
        vec3 f0;
        float a; // the lobe's width, roughness squared
        if (specularGlossiness) {
            vec3 ks = specularColor * sampleMap(specularMap, specularTransform, specularTexCoord).rgb;
            float ns = shininess * sampleMap(shininessMap, shininessTransform, shininessTexCoord).r;
            f0 = ks;
            diffuseColour = base.rgb * (1.0 - max(ks.r, max(ks.g, ks.b)));
            // The GGX lobe as wide as a Blinn-Phong lobe of exponent ns.
            a = sqrt(2.0 / (max(ns, 0.0) + 2.0));
        } else {
            vec4 mr = sampleMap(metallicRoughnessMap, metallicRoughnessTransform, metallicRoughnessTexCoord);
            float metallic = clamp(metallicFactor * mr.b, 0.0, 1.0);
            float roughness = clamp(roughnessFactor * mr.g, 0.03, 1.0);
            diffuseColour = mix(base.rgb, vec3(0.0), metallic);
            f0 = mix(vec3(0.04), base.rgb, metallic);
            a = roughness * roughness;
        }
        float a2 = a * a;
        vec3 n = shadingNormal();
        vec3 v = normalize(eyePosition.xyz - worldPosition * eyePosition.w);
        float nv = abs(dot(n, v)) + 1e-5;

        colour = vec3(0.0);
        for (int i = 0; i < lightCount; i++) {
            vec3 l;
            float attenuation = 1.0;
            if (lightType[i] == 0) {
                l = -normalize(lightDirection[i]);
            } else {
                vec3 toLight = lightPosition[i] - worldPosition;
                float d2 = max(dot(toLight, toLight), 1e-8);
                float d = sqrt(d2);
                l = toLight / d;
                attenuation = 1.0 / d2;
                if (lightRange[i] > 0.0)
                    attenuation *= clamp(1.0 - pow(d / lightRange[i], 4.0), 0.0, 1.0);
                if (lightType[i] == 2) {
                    float cd = dot(normalize(lightDirection[i]), -l);
                    float t = clamp(cd * lightCone[i].x + lightCone[i].y, 0.0, 1.0);
                    attenuation *= t * t;
                }
            }
            float nl = dot(n, l);
            if (nl <= 0.0 || attenuation <= 0.0)
                continue;
            vec3 h = normalize(l + v);
            float nh = max(dot(n, h), 0.0);
            float vh = max(dot(v, h), 0.0);
            vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
            float dd = nh * nh * (a2 - 1.0) + 1.0;
            float distribution = a2 / (PI * dd * dd);
            float visibility = 1.0 / ((nl + sqrt(a2 + (1.0 - a2) * nl * nl)) * (nv + sqrt(a2 + (1.0 - a2) * nv * nv)));
            vec3 diffuse = (1.0 - fresnel) * diffuseColour / PI;
            vec3 specular = fresnel * distribution * visibility;
            colour += (diffuse + specular) * lightColor[i] * (nl * attenuation);
        }

        float occlusion = 1.0 + occlusionStrength * (sampleMap(occlusionMap, occlusionTransform, occlusionTexCoord).r - 1.0);
        colour += ambientLight * (diffuseColour + f0) * occlusion;

        vec3 glow = sampleMap(emissiveMap, emissiveTransform, emissiveTexCoord).rgb;
        if (emissiveDecode)
            glow = srgbToLinear(glow);
        colour += emissive * glow;
    }

    colour = clamp(colour, 0.0, 1.0);
    fragColor = vec4(encodeOutput ? linearToSrgb(colour) : colour, alpha);
}
)";

} // namespace

// The vertex stage finds its deformation data by index arithmetic, so the buffers filled for a
// draw must match it. Joint j of an instance starts at texel 4 * (instanceDeform.x + j): with x =
// 10, joint 3 takes texels 52 to 55. With morphVertexCount = 100, vertex 5 of target 2 reads its
// position displacement at 3 * 2 * 100 + 5 = 605, its normal's at 705 and its tangent's at 805. A
// joint at or past the instance's joint count is skipped, and dividing the position by the sum of
// the remaining weights makes up for it.
const char* ModelRenderer::builtInVertexShader()
{
    // Skinned positions are divided by the summed weights but directions are not, since making
    // them unit length removes that factor. Both cofactor matrices are multiplied by the
    // determinant's sign: a mirror of x has cofactors (1, -1, -1), which the sign turns into (-1,
    // 1, 1), so a normal along +x follows the surface to -x. The binormal is rebuilt only if a
    // target with a non-zero weight has a non-zero w in its position displacement, so a target
    // that turns the frame must set it. The mat4 attribute fills locations 7 to 10, which is why
    // the joints begin at 11.
    return kVertexShader;
}

// The fragment stage takes the vertex stage's outputs by name, so a rename in one shader must be
// made in both. Only the normal map has a switch; the other samplers are read whenever their
// branch runs, so a material without such a map needs ones there for its factor to pass through
// unchanged, occlusion included: 1 + strength * (1 - 1) = 1. The alpha test runs before the
// lighting, and any mode but 2 writes an alpha of 1. lightCount must stay within the 16 entries of
// the light arrays.
const char* ModelRenderer::builtInFragmentShader()
{
    // Both material kinds end in the same lobe width a: a roughness of 0.5 gives 0.25, and so does
    // an Ns of 30, by sqrt(2 / 32). The floor of 0.03 on roughness keeps a2 above zero; at zero
    // the distribution would be 0 / 0 where the half vector meets the normal. A light with a range
    // fades out at that range: halfway there the factor is 1 - 0.5^4 = 0.9375, on top of the
    // inverse square. Colours are clamped to 0..1 before the sRGB curve, so light beyond 1 is cut
    // off, not compressed.
    return kFragmentShader;
}
