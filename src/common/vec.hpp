// The small vector and matrix kit of the core: three-component vectors, 3x3 rotation matrices
// and the few operations every subsystem uses, each written once with a fixed order of
// additions so that results are the same wherever it is used.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace telva {

// Rectangular coordinates: x toward RA 0h, y toward 6h, z toward the north pole.
using Vec3 = std::array<double, 3>;

// A 3x3 rotation matrix stored by output component: element 3*i + j multiplies input
// component j in output component i.
using Matrix3 = std::array<double, 9>;

// out = m * in, each component summed left to right (component 0, 1, 2 of the input).
// out must not alias in.
inline void rotate(const Matrix3 &m, const double *in, double *out) {
    out[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
    out[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
    out[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
}

// out = transpose(m) * in, the inverse rotation, summed left to right.  out must not alias in.
inline void rotate_transposed(const Matrix3 &m, const double *in, double *out) {
    out[0] = m[0] * in[0] + m[3] * in[1] + m[6] * in[2];
    out[1] = m[1] * in[0] + m[4] * in[1] + m[7] * in[2];
    out[2] = m[2] * in[0] + m[5] * in[1] + m[8] * in[2];
}

inline double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double length(const Vec3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Bit-for-bit equality of two doubles, the comparison of every cache key of the core (it
// keeps -0.0 and 0.0 apart, and a NaN key never matches an ordinary one).
inline bool same_bits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
inline bool same_bits(const Vec3 &a, const Vec3 &b) {
    return same_bits(a[0], b[0]) && same_bits(a[1], b[1]) && same_bits(a[2], b[2]);
}

// Between a C array of three doubles and a Vec3.
inline Vec3 load(const double *v) { return {v[0], v[1], v[2]}; }
inline void store(const Vec3 &v, double *out) {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

} // namespace telva
