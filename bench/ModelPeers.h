#pragma once

// The parsers the model readers build on, run alone on a file: the
// triangles they find (0 on failure). They use the parsers' implementations
// compiled into the model library, configured as it configures them.

#include <cstddef>
#include <string>

// tinyobjloader's LoadObj on the file (attributes and indices).
size_t tinyobjTriangles(const std::string& path);

// tinygltf's parse of the GLB file read into memory (JSON and buffers), the
// triangles its primitives' index accessors count.
size_t tinygltfTriangles(const std::string& path);
