// The minor-planet hook of the body records: the ephemeris layer asks through it for the
// state of a body of type 1, and the layer that keeps minor bodies (minor/registry.cpp)
// installs the function that answers.  Nothing is installed: every request fails with
// TELVA_READEPH_NO_MINOR_PLANETS.
#pragma once

namespace telva::ephem {

// The heliocentric ICRF state (AU, AU/day) of minor planet (mp, name) at the TDB Julian date
// jd into six; 0 or the hook's error code, six untouched on failure.
using MinorStateFunction = int (*)(int mp, const char *name, double jd, double *six);

// Installs f as the hook (null: none); safe from any thread.
void install_minor_hook(MinorStateFunction f);

}  // namespace telva::ephem
