/*
 * Draws the demo's frame, mixing fixed-function drawing with a shader program. Both functions
 * check for a context first and leave no program bound, so either can be followed by
 * fixed-function calls.
 */
#include "demo/DemoFrame.h"

#include "glext/EntryPoints.h"

#include <GL/glut.h>

void setLightUniforms(ShaderProgram& program, const vec3& eye, const vec3& light)
{
    if (!prepareGLCall("demo", "setLightUniforms"))
        return;
    program.bind();
    program.setUniformVector("eyePos", vec4(eye, 1));
    program.setUniformVector("lightPos", vec4(light, 1));
    program.unbind();
}

void drawDemoFrame(ShaderProgram& program, GLuint arrayTexture, Mesh& torus, const vec3& light, const vec3& rot)
{
    if (!prepareGLCall("demo", "drawDemoFrame"))
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The light marker is drawn by the fixed-function pipeline.
    program.unbind();

    glMatrixMode(GL_MODELVIEW);
    // The marker has its own matrix scope, so the torus's rotation below does not move it.
    glPushMatrix();
    glTranslatef(light.x, light.y, light.z);
    glColor4f(1, 1, 1, 1);
    glutSolidSphere(0.1, 15, 15);
    glPopMatrix();

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Each call multiplies on the right, so a vertex is turned about z first, then y, then x.
    glRotatef(rot.x, 1, 0, 0);
    glRotatef(rot.y, 0, 1, 0);
    glRotatef(rot.z, 0, 0, 1);

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, arrayTexture);
    program.bind();
    torus.render();
    program.unbind();

    glPopMatrix();
}
