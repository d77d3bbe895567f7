// The places of the modern profile on a context: the date frame built from the context's
// ephemeris (the Earth's state and orientation, the deflectors, the site), then the step of
// one star or one body.  The entry points of telva_model.h come through here, and the
// IAU 2006 chain (modern/iau2006_chain.hpp) that the _r and batch functions of a context set
// to TELVA_MODEL_IAU2006 call.
//
//   PlaceFrame f;  place_frame(ctx, kind, date, site, &f)      once per date and site
//   star_in_frame(f, star)  /  body_in_frame(ctx, f, object, &out)     per star, per body
#pragma once

#include "modern/modern_frame.hpp"
#include "telva_model.h"

struct telva_context;

namespace telva::modern {

// The instant of a request: TT in two parts and TT - UT1.
struct PlaceDate {
    double tt1, tt2;  // TT Julian date, tt1 + tt2
    double deltat;    // TT - UT1, seconds
};

// A single TT Julian date split exactly into its nearest half day and the rest.
PlaceDate split_date(double tjd, double deltat);

// The kind's properties: a known kind; one for a site.
bool known_kind(int kind);
bool site_kind(int kind);

// The date frame of a request of one kind.
struct PlaceFrame {
    int kind;
    double tdb1, tdb2;  // TDB Julian date in two parts
    double elong;       // the site's east longitude, radians (site kinds)
    double obliquity;   // the true obliquity of date, radians (true_obliquity's)
    ModernFrame frame;
};

// TDB - TT (seconds) at the geocentre for a TT date: the negated TT - TDB item of the
// context's ephemeris where its file has one, else tdb_minus_tt_full's series.  Returns 0 or the
// ephemeris' status for the date (then *seconds is the series' value).
int tdb_minus_tt_in(telva_context &ctx, double tt1, double tt2, double *seconds);

// The true obliquity of the ecliptic of date (radians) at TT tt1 + tt2 for the nutation in
// obliquity nut_deps (nutation_iau2006a's at that date): the IAU 2006 mean obliquity plus it.
double true_obliquity(double tt1, double tt2, double nut_deps);

// Builds the frame of kind at date for site (read only by site kinds; must not be null for
// them).  Returns 0, TELVA_MODEL_BAD_KIND (also a site kind without a site), or the
// ephemeris' status for the Earth (TELVA_EPH_*, as get_earth gives it).
short place_frame(telva_context &ctx, int kind, const PlaceDate &date, const site_info *site,
                  PlaceFrame *out);

// A place as the C interface gives it: hours in [0, 24), degrees, AU, hours in [-12, 12].
struct PlaceOut {
    double ra = 0.0, dec = 0.0, dis = 0.0, ha = 0.0;
};

// The star of a catalog entry in the units of ModernStar (parallax 0 or below: 1e-7").
ModernStar modern_star_of(const cat_entry &star);

// The place of a star in a frame of its kind.
PlaceOut star_in_frame(const PlaceFrame &f, const ModernStar &star);

// The place of a solar-system body (ephemeris' body record) in a frame of its kind.  Returns
// 0, ephemeris's status, TELVA_PLANET_LIGHTTIME_UNSETTLED or TELVA_PLANET_OBSERVER_AT_BODY
// (out is then all zeros).
short body_in_frame(telva_context &ctx, const PlaceFrame &f, const body &object, PlaceOut *out);

// True for the home body the modern profile observes from: the Earth (type 0, number 3).
bool is_earth(const body &home);

// The last date frame a context built for its scalar places.  Reuse rule: the same kind, TT
// date parts and, for the site kinds, TT - UT1 and site latitude, longitude and height, all
// bit for bit (the frame is a pure function of them and the context's file).  Kept by the
// IAU 2006 chain, dropped with the context's other kept values.
struct KeptFrame {
    bool valid = false;
    int kind = 0;
    double key[6] = {};  // tt1, tt2, deltat, latitude, longitude, height
    PlaceFrame frame{};
};

// The kept frame of the request, built when the kept one does not serve; null with *status
// set when it cannot be built (place_frame's statuses).
const PlaceFrame *kept_place_frame(telva_context &ctx, KeptFrame &kept, int kind, const PlaceDate &date, const site_info *site,
                                   short *status);

// The scalar star and body places of a context in the modern profile through the kept frame,
// for the _r functions (a single TT date tjd; deltat and site read by the site kinds; home the home body).  Statuses
// as those functions give them, TELVA_MODEL_NOT_EARTH for another home body; zeros on failure.
short scalar_star_place(telva_context &ctx, KeptFrame &kept, int kind, double tjd, double deltat, const site_info *site,
                        const body &home, const cat_entry &star, double &ra, double &dec);
short scalar_body_place(telva_context &ctx, KeptFrame &kept, int kind, double tjd, double deltat, const site_info *site,
                        const body &object, const body &home, double &ra, double &dec, double &dis);

} // namespace telva::modern
