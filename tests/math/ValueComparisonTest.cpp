// The math types compare by value, and their conversion to a float pointer,
// which GL calls take, does not turn arithmetic or comparisons into pointer
// operations behind the program's back.

#include "math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// Every type here is nothing but packed floats.
template <typename T>
float* floats(T& value)
{
    // Holds only while a type has no padding or other members, because the loops below take
    // sizeof(T) / sizeof(float) as the number of components.
    return reinterpret_cast<float*>(&value);
}

// Gives each component a value of its own, 0.5, 1.5, 2.5 and so on, so a comparison that mixes up
// components cannot pass by luck. None is zero, which keeps the signed zero check separate.
template <typename T>
T counting()
{
    T value;
    for (size_t i = 0; i < sizeof(T) / sizeof(float); i++)
        floats(value)[i] = static_cast<float>(i) + 0.5f;
    return value;
}

// Equal values compare equal though they are different objects; a change
// of any one component, a not-a-number anywhere, is a difference; minus
// zero equals zero.
template <typename T>
void expectValueComparison(const char* name)
{
    SCOPED_TRACE(name);
    // Two separate objects with the same contents: if == fell back to comparing addresses, this
    // pair would come out different.
    const T a = counting<T>();
    const T b = counting<T>();
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    for (size_t i = 0; i < sizeof(T) / sizeof(float); i++) {
        SCOPED_TRACE(testing::Message() << "component " << i);
        T changed = a;
        // One component changes at a time, so a comparison that leaves out component i fails in
        // round i. For vec3 and i = 1, the value 1.5 becomes 2.5.
        floats(changed)[i] += 1;
        EXPECT_FALSE(a == changed);
        EXPECT_TRUE(a != changed);
        T nan = a;
        floats(nan)[i] = std::numeric_limits<float>::quiet_NaN();
        // The object is compared with itself, so a shortcut for equal addresses or a bytewise
        // comparison would wrongly give true. A NaN is unequal even to itself.
        EXPECT_FALSE(nan == nan);
        EXPECT_TRUE(nan != nan);
        T zero = a;
        T minusZero = a;
        floats(zero)[i] = 0.0f;
        floats(minusZero)[i] = -0.0f;
        // 0.0f and -0.0f differ in their sign bit but are equal as floats, so this too rules out
        // comparing bytes.
        EXPECT_TRUE(zero == minusZero);
    }
}

// Whether the expression compiles for operands of these types.
template <typename A, typename B, typename = void>
struct canAdd : std::false_type {};
// Chosen only when the sum is well formed. Otherwise substitution fails quietly and the primary
// template answers false, which lets a test ask about code that must not compile. declval yields
// an rvalue for a plain type, so a const object has to be asked for as const vec3&.
template <typename A, typename B>
struct canAdd<A, B, std::void_t<decltype(std::declval<A>() + std::declval<B>())>> : std::true_type {};
template <typename A, typename B, typename = void>
struct canSubtract : std::false_type {};
// The operands keep their order, so vec3 - vec4 and vec4 - vec3 are separate questions.
template <typename A, typename B>
struct canSubtract<A, B, std::void_t<decltype(std::declval<A>() - std::declval<B>())>> : std::true_type {};
template <typename A, typename B, typename = void>
struct canCompareEqual : std::false_type {};
// Any viable == counts, including the built-in pointer comparison reached through a conversion to
// float*. That is the case the mixed-type rows are there to rule out.
template <typename A, typename B>
struct canCompareEqual<A, B, std::void_t<decltype(std::declval<A>() == std::declval<B>())>> : std::true_type {};
template <typename A, typename B, typename = void>
struct canCompareUnequal : std::false_type {};
template <typename A, typename B>
struct canCompareUnequal<A, B, std::void_t<decltype(std::declval<A>() != std::declval<B>())>> : std::true_type {};
template <typename A, typename B, typename = void>
struct canOrder : std::false_type {};
// True only if all four ordering operators compile, so a single missing one gives false.
template <typename A, typename B>
struct canOrder<A, B, std::void_t<decltype(std::declval<A>() < std::declval<B>()),
                                  decltype(std::declval<A>() <= std::declval<B>()),
                                  decltype(std::declval<A>() > std::declval<B>()),
                                  decltype(std::declval<A>() >= std::declval<B>())>> : std::true_type {};

// An unscoped enumerator converts to an integer by itself and could therefore serve as a pointer
// offset, just as an int could.
enum Index { one = 1 };

} // namespace

TEST(ValueComparison, EveryTypeComparesItsComponents)
{
    expectValueComparison<vec2>("vec2");
    expectValueComparison<vec3>("vec3");
    expectValueComparison<vec4>("vec4");
    expectValueComparison<mat3>("mat3");
    expectValueComparison<mat4>("mat4");
    expectValueComparison<quat>("quat");
}

TEST(ValueComparison, ComparisonsGiveBool)
{
    // decltype does not evaluate the comparison, it only takes its type. The extra parentheses
    // keep the comma between the template arguments from splitting the macro's argument.
    EXPECT_TRUE((std::is_same<decltype(vec3() == vec3()), bool>::value));
    EXPECT_TRUE((std::is_same<decltype(mat4() != mat4()), bool>::value));
    EXPECT_TRUE((std::is_same<decltype(quat() == quat()), bool>::value));
}

TEST(PointerConversion, ArithmeticThroughTheFloatPointerDoesNotCompile)
{
    // The compiler settles compiles, but the comparison with expected waits until run time. A
    // wrong row is thus reported by its text and the other rows are still checked, where a
    // static_assert would stop the build.
    struct Case {
        const char* expression;
        bool compiles;
        bool expected;
    };
    const Case cases[] = {
        // An offset taken to or from the pointer, either side, any integer.
        { "vec3 + 1", canAdd<vec3, int>::value, false },
        { "1 + vec3", canAdd<int, vec3>::value, false },
        { "vec2 + size_t", canAdd<vec2, size_t>::value, false },
        { "vec4 + enumerator", canAdd<vec4, Index>::value, false },
        { "vec3 - 1", canSubtract<vec3, int>::value, false },
        { "const vec3 - 1", canSubtract<const vec3&, int>::value, false },
        { "mat3 + 1", canAdd<mat3, int>::value, false },
        { "mat4 - 2", canSubtract<mat4, int>::value, false },
        // The difference of two addresses.
        { "vec2 - vec2", canSubtract<vec2, vec2>::value, false },
        { "vec3 - vec4", canSubtract<vec3, vec4>::value, false },
        { "vec4 - vec3", canSubtract<vec4, vec3>::value, false },
        { "mat4 - mat4", canSubtract<mat4, mat4>::value, false },
        { "vec3 - float*", canSubtract<vec3, float*>::value, false },
        // Addresses compared where no value comparison exists.
        { "vec3 == vec4", canCompareEqual<vec3, vec4>::value, false },
        { "vec2 != vec3", canCompareUnequal<vec2, vec3>::value, false },
        { "mat3 == mat4", canCompareEqual<mat3, mat4>::value, false },
        { "vec3 == const float*", canCompareEqual<vec3, const float*>::value, false },
        { "vec3 < vec3", canOrder<vec3, vec3>::value, false },
        { "vec2 < vec4", canOrder<vec2, vec4>::value, false },
        { "mat3 < mat3", canOrder<mat3, mat3>::value, false },
        // The types' own operations, and a pointer written as one.
        { "vec3 + vec3", canAdd<vec3, vec3>::value, true },
        { "vec3 - vec3", canSubtract<vec3, vec3>::value, true },
        { "vec4 - vec4", canSubtract<vec4, vec4>::value, true },
        { "mat3 + mat3", canAdd<mat3, mat3>::value, true },
        { "mat3 - mat3", canSubtract<mat3, mat3>::value, true },
        { "vec3 == vec3", canCompareEqual<vec3, vec3>::value, true },
        { "mat4 != mat4", canCompareUnequal<mat4, mat4>::value, true },
        { "quat == quat", canCompareEqual<quat, quat>::value, true },
        { "&v.x + 1", canAdd<const float*, int>::value, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compiles, c.expected) << c.expression << (c.expected ? " must compile" : " must not compile");
}

TEST(PointerConversion, GlCallsStillTakeTheTypesAsFloatArrays)
{
    EXPECT_TRUE((std::is_convertible<const vec2&, const float*>::value));
    EXPECT_TRUE((std::is_convertible<const vec3&, const float*>::value));
    // The mutable conversion serves calls that write through the pointer, such as glGetFloatv. The
    // const ones serve calls that only read.
    EXPECT_TRUE((std::is_convertible<vec3&, float*>::value));
    EXPECT_TRUE((std::is_convertible<const vec4&, const float*>::value));
    EXPECT_TRUE((std::is_convertible<const mat3&, const float*>::value));
    EXPECT_TRUE((std::is_convertible<const mat4&, const float*>::value));
    vec3 v(1, 2, 3);
    const float* p = v;
    // The pointer must lead to the object's own first component and not to a copy, and p[2] being
    // 3 shows that z follows without a gap.
    EXPECT_EQ(p, &v.x);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(v[1], 2) << "indexing reads a component";
}
