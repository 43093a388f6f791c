#pragma once

// GL feedback mode with GL_3D_COLOR_TEXTURE: what the driver made of a draw,
// vertex by vertex, before rasterisation. The view set by
// setFeedbackView maps object coordinates -5..5 on every axis onto the
// window; objectPosition maps a feedback vertex back through the matrices
// current when it is called.

#include "math/Vector.h"

#include <GL/gl.h>

#include <functional>
#include <vector>

struct FeedbackVertex {
    float window[3];
    float color[4];
    float tex[4];
};

struct FeedbackPrimitive {
    GLenum token; // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_POINT_TOKEN, ...
    std::vector<FeedbackVertex> vertices;
};

// Identity model-view, an orthographic projection of the cube -5..5, a
// 500 x 500 viewport.
void setFeedbackView();

std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw);

// Every vertex of every primitive, in order.
std::vector<FeedbackVertex> feedbackVertices(const std::vector<FeedbackPrimitive>& primitives);

vec3 objectPosition(const FeedbackVertex& v);
