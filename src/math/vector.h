// The math library's plain records: positions and directions, degree and
// radian angle triples. Everything here is passed by reference and holds no
// hidden state, so the same code can be compiled into more than one module.
#pragma once
#include <cstdint>

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector() = default;
    constexpr Vector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    Vector operator+(const Vector& b) const { return Vector(x + b.x, y + b.y, z + b.z); }
    Vector operator-(const Vector& b) const { return Vector(x - b.x, y - b.y, z - b.z); }
    Vector operator*(float s) const { return Vector(x * s, y * s, z * s); }
    // One reciprocal, three multiplies: callers divide on hot paths.
    Vector operator/(float s) const {
        const float inv = 1.0f / s;
        return Vector(x * inv, y * inv, z * inv);
    }
    // A NaN component makes two vectors unequal.
    bool operator==(const Vector& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const Vector& b) const { return x != b.x || y != b.y || z != b.z; }

    float HorizontalLength() const;
    float DistanceFrom(const Vector& other) const;
    // Each component min + (max - min) * r / 32767, r drawn from CRT_Rand in x, y, z order.
    void SetRandom(float minVal, float maxVal);
};
static_assert(sizeof(Vector) == 12, "three packed floats");

// Degrees: x pitch (positive looks down), y yaw (counter-clockwise about +Z
// from +X), z roll about the forward axis.
struct QAngle {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr QAngle() = default;
    constexpr QAngle(float pitch, float yaw, float roll) : x(pitch), y(yaw), z(roll) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const QAngle& b) const { return x == b.x && y == b.y && z == b.z; }
};
static_assert(sizeof(QAngle) == 12, "three packed floats");

// Two components: sizes and positions in a plane.
struct Vector2D {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2D() = default;
    constexpr Vector2D(float ax, float ay) : x(ax), y(ay) {}
};
static_assert(sizeof(Vector2D) == 8, "two packed floats");

// Radians in the order roll, pitch, yaw: not the order of QAngle.
struct EulerRadians {
    float x = 0.0f;  // roll
    float y = 0.0f;  // pitch
    float z = 0.0f;  // yaw

    constexpr EulerRadians() = default;
    constexpr EulerRadians(float roll, float pitch, float yaw) : x(roll), y(pitch), z(yaw) {}
};
static_assert(sizeof(EulerRadians) == 12, "three packed floats");

struct Matrix3x4;

// Small helpers on vectors and scalars.
void Vector_Scale(const Vector& v, float s, Vector& out);
void Vector_ComponentMin(const Vector& a, const Vector& b, Vector& out);
void Vector_ComponentMax(const Vector& a, const Vector& b, Vector& out);
float RemapValueClamped(float x, float a, float b, float c, float d);
// Vector::SetRandom on a new vector: three draws of the module's run-time
// generator (CRT_Rand), not of the engine's stream nor the platform's.
Vector RandomVectorInRange(float minVal, float maxVal);
void TransformPointByMatrix(const Matrix3x4& m, float x, float y, float z, Vector& out);
Vector ScaleVector(float s, const Vector& v);
Vector Vector_ComponentProduct(const Vector& a, const Vector& b);
void Vector_Mix(const Vector& a, const Vector& b, float t, Vector& out);
// Ties go to the later component.
int Vector_MinComponentIndex(const Vector& v);
// a to the power c / b, through the logarithm in extended precision.
float PowRatio(float a, float b, float c);
