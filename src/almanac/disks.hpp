// A disk (the Moon's, a planet's) over the Sun's seen from the geocentre or a site: the
// separation of the centres and the semidiameters on exact apparent places of a context's
// chain, and the contacts and the maximum about a conjunction found on them.  Local solar
// eclipses, transits and the magnitude of a global eclipse at its place all come through
// here (include/telva_almanac.h).
#pragma once

#include "telva.h"
#include "telva_almanac.h"

struct telva_context;

namespace telva::almanac {

// The separation (radians) and the semidiameters (radians) at one date.
struct Disks {
    double separation = 0.0;
    double sun = 0.0, front = 0.0, front_inner = 0.0;
};

// The view from one place (site null: the geocentre) of a front body over the Sun, dates in
// days from tt1.  A place that fails sets failed; later dates then give zeros.
class DiskView {
public:
    DiskView(telva_context &ctx, double tt1, const body &front, const site_info *site, double delta_t,
             const telva_disk_radii &radii);
    Disks at(double t);
    // The Sun's refracted altitude (degrees) at t; NaN geocentric.
    double sun_altitude(double t);
    bool failed = false;

private:
    telva_context &ctx_;
    double tt1_;
    body front_, sun_;
    bool has_site_;
    site_info site_{};
    double delta_t_;
    telva_disk_radii radii_;
};

// The contacts and the maximum of the view about t0 (days from its tt1), searched within
// reach days of t0: false when the disks do not touch there (or a place failed: see
// view.failed).  Fills every field of out but tt1 and delta_t; kind is partial or annular or
// total as the inner disk is smaller or larger than the Sun's.
bool find_contacts(DiskView &view, double t0, double reach, telva_local_eclipse &out);

// The default radii of a front body (Moon 11, Mercury 1, Venus 2), km.
telva_disk_radii default_radii(short number);

// TT - UT1 (seconds) at TT date tt by the library's delta_t; false when it cannot be had.
bool delta_t_at(double tt, double &seconds);

}  // namespace telva::almanac
