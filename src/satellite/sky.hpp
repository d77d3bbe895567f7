// Where a satellite is on the sky: its TEME state turned to the true equator and equinox of
// date, then to the celestial frame of the context's model (place_chain.hpp's true_of_date),
// seen from the Earth's centre or from a site.
//
// TEME is the frame that the Greenwich mean sidereal time of IAU 1982 (of UT1) turns into the
// Earth's frame of the true pole; the true equator and equinox of date is the one that the
// chain's apparent sidereal time turns into that same frame.  So TEME goes to the true
// equator and equinox of date by the difference of the two times about the pole (for the
// IAU 1976 chain, minus the equation of the equinoxes), and the two routes to the sky, by
// way of the terrestrial frame or directly, are one.  Places are geometric: the satellite's
// position at the instant (no light time: under 0.15 s even for a satellite beyond the
// geostationary ring), no aberration, no refraction.
#pragma once

#include <vector>

#include "common/vec.hpp"
#include "satellite/satellite.hpp"

struct telva_context;

namespace telva::satellite {

// An instant of the sky's frames: UTC (the model's), UT1 (the Earth's angle) and TT (the
// precession and nutation), each in two parts, and the pole's offsets (arcseconds).
struct SkyInstant {
    double utc_high = 0, utc_low = 0;
    double ut1_high = 0, ut1_low = 0;
    double tt_high = 0, tt_low = 0;
    double xp = 0, yp = 0;
};

// The frames of one instant, a pure function of it and the context's model and pole offsets.
struct SkyFrame {
    double gmst = 0;             // radians: TEME -> the Earth's frame of the true pole
    double teme_to_date = 0;     // radians about the pole: GMST (IAU 1982) - GAST (the chain's)
    Matrix3 from_celestial{};    // celestial -> true equator and equinox of date
    double xp = 0, yp = 0;       // radians
};
SkyFrame sky_frame(const telva_context &ctx, const SkyInstant &t);

// A site's terrestrial position (km) in TEME at a frame's instant.
Vec3 site_in_teme(const SkyFrame &f, const Vec3 &itrs);

// The satellite seen from a point given in TEME (null: the Earth's centre), on the celestial
// axes or (of_date) those of the true equator and equinox of date: the vector (km) from the
// point to the satellite.  The status is the model's (the vector is given for kSgp4Ok and
// kSgp4Decayed); teme (may be null) receives the model's state.
int sky_vector(const Satellite &s, const SkyInstant &t, const SkyFrame &f, const Vec3 *from_teme, bool of_date,
               Vec3 &out, State *teme = nullptr);

// Right ascension (hours, [0, 24)), declination (degrees) and length of a vector.
struct RaDec {
    double ra_hours, dec_degrees, distance;
};
RaDec ra_dec(const Vec3 &v);

} // namespace telva::satellite

namespace telva::satellite {

// One satellite's places at many instants on the library's worker threads (threads 0: the
// batch policy), seen from a terrestrial position (km; null: the Earth's centre): out[j] and
// statuses[j] for instant j, as ra_dec and the model give them.
void places_of(const telva_context &ctx, const Satellite &s, const Vec3 *site_itrs,
               const std::vector<SkyInstant> &instants, bool of_date, int threads, std::vector<RaDec> &out,
               std::vector<int> &statuses);

} // namespace telva::satellite
