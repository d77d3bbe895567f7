// The kernel's loops in the three builds of lanes.cpp.
#pragma once

#include <cstddef>

// Declares the same set of array loops under one name prefix per build, so that a single program
// can link all three and choose at run time; a prefix here must equal the TELVA_LANES_PREFIX of
// its build, or linking fails.
#define TELVA_DECLARE_LANES(prefix)                                                         \
    void prefix##_sincos(const double *x, double *s, double *c, std::size_t n);            \
    void prefix##_sin(const double *x, double *s, std::size_t n);                          \
    void prefix##_cos(const double *x, double *c, std::size_t n);                          \
    void prefix##_atan2(const double *y, const double *x, double *a, std::size_t n);        \
    void prefix##_sincos_moderate(const double *x, double *s, double *c, std::size_t n);   \
    void prefix##_sincos_blocks(const double *x, double *s, double *c, std::size_t n);

TELVA_DECLARE_LANES(lanes_baseline)
TELVA_DECLARE_LANES(lanes_avx2)
TELVA_DECLARE_LANES(lanes_avx512f)

#undef TELVA_DECLARE_LANES
