// Rotation matrices of the time and Earth-orientation code, shared with the rest of the core.
#pragma once

#include <array>

namespace telva {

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

} // namespace telva
