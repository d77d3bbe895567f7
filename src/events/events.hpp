// Rise, transit, set and twilight: sampling an object's altitude and hour angle over an
// interval, bracketing the crossings and refining them (conventions at rise_transit_set in
// include/telva_civil.h).
#pragma once

#include <optional>
#include <vector>

#include "telva_civil.h"

namespace telva::events {

// What the search needs to know of the object at one instant.
struct Sample {
    double jd_utc;
    double altitude;      // geometric topocentric, degrees
    double azimuth;       // degrees
    double hour_angle;    // local hour angle of the topocentric place, degrees in (-180, 180]
    double semidiameter;  // degrees (the Moon's from its distance; 0 for points)
};

class Target {
public:
    // planet non-null: a body of the ephemeris; otherwise the star.
    Target(const body *planet, const cat_entry *star, const site_info &site);
    // The sample at a UTC instant; nothing when the place or the time conversion failed
    // (status says which).
    std::optional<Sample> at(double jd_utc, short &status) const;
    bool is_sun() const { return is_planet_ && planet_.type == 0 && planet_.number == 10; }
    bool is_moon() const { return is_planet_ && planet_.type == 0 && planet_.number == 11; }

private:
    bool is_planet_;
    body planet_{};
    cat_entry star_{};
    body earth_{};
    site_info site_;
};

// The standard altitude (degrees) of rising and setting for a sample of the object.
double standard_altitude(const Target &t, const Sample &s, const site_info &site, bool weather);

struct Found {
    short kind;
    Sample sample;
};

// Every event of the options between start and end, in time order.  status receives the
// first error (then the result is empty) or the last warning.
std::vector<Found> find_events(const Target &t, const site_info &site, double start, double end,
                               short options, short &status, short &always);

}  // namespace telva::events
