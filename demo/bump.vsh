#version 110
// Per-pixel specular bump mapping, vertex stage.
//
// Inputs: the position, the normal, the surface parameters (texture unit 0),
// the tangent (unit 1) and the binormal (unit 2). The model-view matrix holds
// only the object's rotations, so it carries the vertex and its basis into
// world space, where eyePos and lightPos are given; the camera lives in the
// projection matrix. The current colour (a mesh's material colour) tints
// the diffuse map; the demo's torus keeps white.
//
// The maps' own frame ("map space") has x along the growing first texture
// coordinate, y along the growing second one and z along the outward normal;
// the normal map stores its normals in that frame. The torus's tangent
// follows the second texture coordinate and its binormal points against the
// first, so map x is -binormal and map y is the tangent; (-b, t, n) is
// right-handed because t x b = n.

uniform vec4 eyePos;
uniform vec4 lightPos;

varying vec2 texCoord;
varying vec3 lightDir;  // from the surface to the light, map space, not normalised
varying vec3 eyeDir;    // from the surface to the eye, map space, not normalised

vec3 toWorld(vec3 direction)
{
    return (gl_ModelViewMatrix * vec4(direction, 0.0)).xyz;
}

void main()
{
    vec3 position = (gl_ModelViewMatrix * gl_Vertex).xyz;
    vec3 mapX = -normalize(toWorld(gl_MultiTexCoord2.xyz));
    vec3 mapY = normalize(toWorld(gl_MultiTexCoord1.xyz));
    vec3 mapZ = normalize(toWorld(gl_Normal));

    vec3 toLight = lightPos.xyz - position;
    vec3 toEye = eyePos.xyz - position;
    lightDir = vec3(dot(toLight, mapX), dot(toLight, mapY), dot(toLight, mapZ));
    eyeDir = vec3(dot(toEye, mapX), dot(toEye, mapY), dot(toEye, mapZ));

    texCoord = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
