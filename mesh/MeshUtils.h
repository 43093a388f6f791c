#pragma once

// Forwarding header, kept for one release: the shape generators are now
// mesh/ShapeGenerators.h. Include that instead.

#include "mesh/ShapeGenerators.h"
