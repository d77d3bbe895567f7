// The visual magnitude of a minor body from its geometry: the one formula of
// telva_minor_photometry_r, for every caller that has the distances and the phase angle.
#pragma once

#include "telva_minor.h"

namespace telva::minor {

// Asteroids H + 5 log10(r delta) - 2.5 log10((1-G) phi1 + G phi2) (the IAU H, G system, G 0.15
// when unknown); comets M1 + 5 log10(delta) + K1 log10(r) (K1 10 when unknown); NaN without
// the parameters.  r, delta in AU, phase in degrees.
double magnitude(const telva_minor_elements &el, double r, double delta, double phase_deg);

}  // namespace telva::minor
