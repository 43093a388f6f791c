/*
 * Builds the demo's torus and ties five vertex components to the inputs its shaders read,
 * registering all the bindings before the buffers are created.
 */
#include "demo/DemoTorus.h"

#include "mesh/ShapeGenerators.h"

void prepareForBumpShader(Mesh& mesh)
{
    mesh.addArrayBinding(componentPos, targetVertexArray);
    mesh.addArrayBinding(componentNormal, targetNormalArray);
    mesh.addArrayBinding(componentTex, targetTexCoordUnit0);
    mesh.addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    mesh.addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    mesh.createBuffers();
}

Mesh* makeDemoTorus()
{
    Mesh* torus = makeTorus(1, 3, 30, 30);
    prepareForBumpShader(*torus);
    return torus;
}
