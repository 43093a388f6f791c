#pragma once

// Forwarding header, kept for one release: the immediate-mode drawing
// primitives are now mesh/ImmediateDrawing.h. Include that instead.

#include "mesh/ImmediateDrawing.h"
