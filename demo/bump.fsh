#version 110
#extension GL_EXT_texture_array : require
// Per-pixel specular bump mapping, fragment stage.
//
// "map" is one 2D texture array: layer 0 the diffuse colour, layer 1 the
// normal map, layer 2 the gloss (specular strength, in red). The normal map
// holds unit normals in map space (see bump.vsh), each component v stored
// as the byte trunc(v * 127 + 128), so a texel value c = byte / 255 decodes
// to (c * 255 - 128) / 127.

uniform sampler2DArray map;

varying vec2 texCoord;
varying vec3 lightDir;
varying vec3 eyeDir;

void main()
{
    vec3 colour = texture2DArray(map, vec3(texCoord, 0.0)).rgb * gl_Color.rgb;
    vec3 encoded = texture2DArray(map, vec3(texCoord, 1.0)).rgb;
    float gloss = texture2DArray(map, vec3(texCoord, 2.0)).r;

    vec3 n = normalize(encoded * (255.0 / 127.0) - 128.0 / 127.0);
    float lightDistance = length(lightDir);
    vec3 l = lightDir / lightDistance;
    vec3 v = normalize(eyeDir);
    vec3 h = normalize(l + v);

    // A bump cannot catch light that the surface itself turns away from:
    // fade all direct light out as the light sinks below the surface.
    float facing = clamp(l.z * 4.0, 0.0, 1.0);
    float attenuation = 1.0 / (0.8 + 0.02 * lightDistance * lightDistance);
    float diffuse = max(dot(n, l), 0.0) * facing * attenuation;
    float specular = pow(max(dot(n, h), 0.0), 40.0) * facing * attenuation;
    // A dim light at the eye keeps the far side's shapes readable.
    float fill = 0.2 * max(dot(n, v), 0.0);

    vec3 lit = colour * (0.06 + fill + 1.5 * diffuse) + vec3(0.8, 0.76, 0.7) * gloss * specular;
    // A soft shoulder instead of a hard clip keeps the brightest stones
    // from washing out to white.
    gl_FragColor = vec4(vec3(1.0) - exp(-1.4 * lit), 1.0);
}
