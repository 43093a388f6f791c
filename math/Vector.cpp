#include "math/Vector.h"

#include <cstdlib>

namespace {

// One coordinate in [-1, 1] from the 15-bit rand() sequence. glibc's rand()
// reaches RAND_MAX = 2^31 - 1, so its low 15 bits stand in for the 0..32767
// integers the divisor expects.
float randomCoordinate()
{
    int drawn = std::rand() & 0x7FFF;
    return static_cast<float>(drawn * 2.0 / 32767.0 - 1.0);
}

} // namespace

vec2 vec2::getRandomVector(float len)
{
    vec2 v;
    do {
        v.x = randomCoordinate();
        v.y = randomCoordinate();
    } while (v.lengthSq() < 0.0001f);
    v *= len / v.length();
    return v;
}

vec3 vec3::getRandomVector(float len)
{
    vec3 v;
    do {
        v.x = randomCoordinate();
        v.y = randomCoordinate();
        v.z = randomCoordinate();
    } while (v.lengthSq() < 0.0001f);
    v *= len / v.length();
    return v;
}
