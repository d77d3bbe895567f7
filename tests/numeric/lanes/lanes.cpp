// The kernel's loops, compiled once per instruction set (tests/CMakeLists.txt gives each copy
// its flags and its name): the same source as the scalar calls, several arguments to an
// instruction.
#include <cstddef>

#include "numeric/kernel.hpp"

#define TELVA_LANES_CAT2(a, b) a##b
#define TELVA_LANES_CAT(a, b) TELVA_LANES_CAT2(a, b)
#define TELVA_LANES(name) TELVA_LANES_CAT(TELVA_LANES_PREFIX, name)

void TELVA_LANES(_sincos)(const double *x, double *s, double *c, std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) telva::numeric::sincos(x[i], s[i], c[i]);
}

void TELVA_LANES(_sin)(const double *x, double *s, std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) s[i] = telva::numeric::sin(x[i]);
}

void TELVA_LANES(_cos)(const double *x, double *c, std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) c[i] = telva::numeric::cos(x[i]);
}

void TELVA_LANES(_atan2)(const double *y, const double *x, double *a, std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) a[i] = telva::numeric::atan2(y[i], x[i]);
}

void TELVA_LANES(_sincos_moderate)(const double *x, double *s, double *c, std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) telva::numeric::sincos_moderate(x[i], s[i], c[i]);
}

void TELVA_LANES(_sincos_blocks)(const double *x, double *s, double *c, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64)
        telva::numeric::sincos_block(x + i, s + i, c + i, n - i < 64 ? n - i : 64);
}
