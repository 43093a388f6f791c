#include "demo/DemoTorus.h"

#include "mesh/MeshUtils.h"

Mesh* makeDemoTorus()
{
    Mesh* torus = makeTorus(1, 3, 30, 30);
    torus->addArrayBinding(componentPos, targetVertexArray);
    torus->addArrayBinding(componentNormal, targetNormalArray);
    torus->addArrayBinding(componentTex, targetTexCoordUnit0);
    torus->addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    torus->addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    torus->createBuffers();
    return torus;
}
