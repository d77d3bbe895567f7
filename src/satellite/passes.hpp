// A satellite's passes over a site: rising above an altitude, culminating and setting, with
// its light (sunlit, penumbra, umbra) and the times it enters and leaves the Earth's shadow,
// the Sun's altitude at the site, and a visual magnitude where a standard one is known.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "satellite/satellite.hpp"

struct telva_context;

namespace telva::satellite {

// The time scales over the window, taken constant across it (their drift over days moves a
// pass by far less than a millisecond): UT1 - UTC and TT - UTC in seconds, and the pole's
// offsets in arcseconds.
struct EarthRotation {
    double ut1_minus_utc = 0.0;
    double tt_minus_utc = 69.184;
    double xp = 0.0, yp = 0.0;
};

struct Site {
    double latitude = 0.0, longitude = 0.0, height_m = 0.0;  // degrees, degrees east, metres
    Ellipsoid ellipsoid = kWgs84;
};

struct PassOptions {
    double min_altitude = 0.0;      // degrees
    double tolerance_s = 1.0e-3;    // of the event times
    double step_s = 0.0;            // sampling step; 0: from the orbit (a fortieth of a period,
                                    // 10 s to 10 min)
    double standard_magnitude = std::numeric_limits<double>::quiet_NaN();  // at 1000 km, phase 90 deg
};

struct PassPoint {
    double utc_high = 0, utc_low = 0;  // the instant, UTC Julian date in two parts
    double altitude = 0, azimuth = 0, range = 0;  // degrees, degrees, km
    Light light = Light::sunlit;
    double sun_altitude = 0;  // degrees, at the site (geometric)
    double magnitude = std::numeric_limits<double>::quiet_NaN();  // NaN: no standard one, or in umbra
};

struct ShadowChange {
    double utc_high = 0, utc_low = 0;
    Light from = Light::sunlit, to = Light::sunlit;
};

struct Pass {
    PassPoint rise, culmination, set;
    bool rise_at_start = false;  // already above the altitude when the window opens
    bool set_at_end = false;     // still above it when the window closes
    std::vector<ShadowChange> shadow;
};

// The passes in [t0, t1] (UTC two-part dates).  The Sun comes from ctx's ephemeris (a
// context of telva_r.h, used by this thread alone).  Returns 0, or the orbit model's status
// where it failed inside the window (the passes before that are given).
int find_passes(const Satellite &sat, const Site &site, double t0_high, double t0_low, double t1_high,
                double t1_low, const EarthRotation &rot, const PassOptions &options, telva_context *ctx,
                std::vector<Pass> &passes);

// The times in [t0, t1] (UTC two-part) at which the satellite crosses the edges of the
// penumbra and the umbra, in time order.  Returns 0, or the model's status where it failed
// (the window ends there).
int find_shadow_edges(const Satellite &sat, double t0_high, double t0_low, double t1_high, double t1_low,
                      const EarthRotation &rot, double tolerance_s, telva_context *ctx,
                      std::vector<ShadowChange> &edges);

} // namespace telva::satellite
