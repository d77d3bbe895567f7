// Rise, transit, set and twilight: sampling an object's altitude and hour angle over an
// interval, bracketing the crossings and refining them (conventions at rise_transit_set in
// include/telva_civil.h).
#pragma once

#include <optional>
#include <vector>

#include "telva_civil.h"

struct telva_context;

namespace telva::events {

// What the search needs to know of the object at one instant.
struct Sample {
    double jd_utc;
    double altitude;      // geometric topocentric, degrees
    double azimuth;       // degrees
    double hour_angle;    // local hour angle of the topocentric place, degrees in (-180, 180]
    double semidiameter;  // degrees (the Moon's from its distance; 0 for points)
    double declination;   // topocentric apparent declination, degrees
};

class Target {
public:
    // planet non-null: a body of the ephemeris; otherwise the star.  The places are computed
    // on ctx (the calling thread's default context for the form without one), which must
    // outlive the target.
    Target(telva_context &ctx, const body *planet, const cat_entry *star, const site_info &site);
    Target(const body *planet, const cat_entry *star, const site_info &site);
    // The sample at a UTC instant; nothing when the place or the time conversion failed
    // (status says which).
    std::optional<Sample> at(double jd_utc, short &status) const;
    bool is_sun() const { return is_planet_ && planet_.type == 0 && planet_.number == 10; }
    bool is_moon() const { return is_planet_ && planet_.type == 0 && planet_.number == 11; }
    const site_info &site() const { return site_; }

private:
    telva_context *ctx_;  // null: the calling thread's default context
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

// How the interval is searched.  exact: every sample and every refinement step is an exact
// place (the reference).  fast: the 10-minute samples come from a model of the place (hour
// angle, declination and semidiameter interpolated through exact places every two hours for
// the Moon, every six hours otherwise, at most a third of the interval apart); each
// bracket's root on the model is then bracketed and refined with exact places, and grazing
// passages are searched on exact places as in the exact search.  Intervals under an hour
// are searched exactly.  The times found agree with the exact search's within its 0.05 s.
enum class Search { exact, fast };

// Every event of the options between start and end, in time order.  status receives the
// first error (then the result is empty) or the last warning.
std::vector<Found> find_events(const Target &t, const site_info &site, double start, double end,
                               short options, short &status, short &always,
                               Search search = Search::fast);

}  // namespace telva::events
