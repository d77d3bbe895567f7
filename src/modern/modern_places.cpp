// The places of the modern profile on a context, and the entry points of telva_model.h.
#include "modern/modern_places.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/shared_file.hpp"
#include "telva_model.h"

namespace telva::modern {
namespace {

// The library's constants (common/constants.hpp) and the hour's.
constexpr double kRadToHours = kRad2Deg / 15.0;
constexpr double kHoursToRad = 15.0 * kDeg2Rad;
constexpr double kSecondsOfTimeToRad = kHoursToRad / 3600.0;  // seconds of time -> radians
constexpr double kArcsecToRad = 1.0 / kRad2Sec;
constexpr double kYearsPerCentury = 100.0;

// Right ascension (hours in [0, 24)) and declination (degrees) of a direction.
void angles_of(const Vec3 &p, double *ra, double *dec) {
    const double d2 = p[0] * p[0] + p[1] * p[1];
    // On the axis atan2 could return pi for a negative zero, so the right ascension is set to 0
    // there.
    double a = (d2 == 0.0) ? 0.0 : std::atan2(p[1], p[0]);
    if (a < 0.0) a += kTwoPi;
    double h = a * kRadToHours;
    // A tiny negative angle plus a full turn rounds to the full turn: -1e-20 rad gives 24 h, which
    // becomes 0 here.
    if (h >= 24.0) h -= 24.0;
    *ra = h;
    *dec = (p[2] == 0.0) ? 0.0 : std::atan2(p[2], std::sqrt(d2)) * kRad2Deg;
}

// Corrects by one turn at most, so the angle must lie within a turn of [0, 2 pi): -0.5 h becomes
// 23.5 h and 24.5 h becomes 0.5 h.
double hours_0_24(double rad) {
    double h = rad * kRadToHours;
    if (h >= 24.0) h -= 24.0;
    if (h < 0.0) h += 24.0;
    return h;
}

// The proper direction (deflected, aberrated) in the GCRS axes, from its CIRS form.
Vec3 gcrs_of(const ModernFrame &f, const Vec3 &cirs) {
    Vec3 out;
    rotate_transposed(f.c2i, cirs.data(), out.data());
    return out;
}

// The outputs of one kind from the places a chain gives.
PlaceOut output(const PlaceFrame &f, const Vec3 &astrometric, const Vec3 &cirs, double cirs_ra, double cirs_dec,
                double true_ra) {
    // Starts as all zeros: ha stays 0 except for the topocentric intermediate kind, and dis is
    // left for body_in_frame to fill.
    PlaceOut o;
    switch (f.kind) {
        case TELVA_PLACE_ASTROMETRIC:
        case TELVA_PLACE_TOPO_ASTROMETRIC:
            angles_of(astrometric, &o.ra, &o.dec);
            break;
        case TELVA_PLACE_VIRTUAL:
        case TELVA_PLACE_LOCAL:
            angles_of(gcrs_of(f.frame, cirs), &o.ra, &o.dec);
            break;
        case TELVA_PLACE_APPARENT:
        case TELVA_PLACE_TOPOCENTRIC:
            // The true equinox and the CIRS origin lie on the same equator, so only the right
            // ascension changes and cirs_dec serves both systems.
            o.ra = hours_0_24(true_ra);
            o.dec = cirs_dec * kRad2Deg;
            break;
        default:  // the intermediate kinds
            o.ra = hours_0_24(cirs_ra);
            o.dec = cirs_dec * kRad2Deg;
            if (f.kind == TELVA_PLACE_TOPO_INTERMEDIATE)
                o.ha = intermediate_hour_angle(f.frame.era + f.frame.sp, f.elong, o.ra * kHoursToRad) *
                       kRadToHours;
            break;
    }
    return o;
}

// A date of two parts a + b as the ephemeris takes it: the rounded sum and the exact rest
// (|a| >= |b|).
struct TwoPart {
    double hi, lo;
};
// Near JD 2460000 doubles are 2^-31 day apart, about 40 microseconds, so hi alone can be 20
// microseconds off; lo carries that rest. With |a| < |b| the rest may no longer be exact.
TwoPart two_part(double a, double b) {
    const double hi = a + b;
    return {hi, (a - hi) + b};
}

} // namespace

PlaceDate split_date(double tjd, double deltat) {
    // The half day at or below tjd: tjd less it is exact (the two are within a factor of two).
    const double whole = std::floor(tjd + 0.5) - 0.5;
    return {whole, tjd - whole, deltat};
}

// Relies on the kinds being numbered without gaps between these two ends; a kind numbered outside
// them is refused by place_frame.
bool known_kind(int kind) { return kind >= TELVA_PLACE_ASTROMETRIC && kind <= TELVA_PLACE_TOPO_ASTROMETRIC; }

// A site kind missing from this list would be built without its site, and kept_place_frame would
// ignore site and deltat when it compares requests.
bool site_kind(int kind) {
    return kind == TELVA_PLACE_TOPOCENTRIC || kind == TELVA_PLACE_LOCAL || kind == TELVA_PLACE_TOPO_INTERMEDIATE ||
           kind == TELVA_PLACE_TOPO_ASTROMETRIC;
}

bool is_earth(const body &home) { return home.type == 0 && home.number == 3; }

int tdb_minus_tt_in(telva_context &ctx, double tt1, double tt2, double *seconds) {
    *seconds = tdb_minus_tt_full(tt1, tt2, 0.0, 0.0, 0.0, 0.0);
    const ephem::Ephemeris *file = ephem::file_for_request(ctx.reader);
    // A missing file or item is no error: the series value written above stands.
    if (file == nullptr || !file->has_tt_minus_tdb()) return 0;
    // The item is a function of TDB; taken at the TT date, its 1.7 ms offset changes the value
    // by 5e-11 s.
    const double tt = tt1 + tt2;
    double tt_minus_tdb;
    const ephem::Access a = file->tt_minus_tdb(ctx.reader.held, tt, tt_minus_tdb);
    // A file that has the item but cannot give it for this date is reported, not silently replaced
    // by the series; place_frame then stops.
    if (a != ephem::Access::ok) return static_cast<int>(a);
    *seconds = -tt_minus_tdb;
    return 0;
}

// Turns TT into TDB, fetches the states at that TDB, adds the site and the Earth's orientation,
// and combines them in modern_frame. A failure after the first check can leave *out partly
// written, so it must not be used then.
short place_frame(telva_context &ctx, int kind, const PlaceDate &date, const site_info *site, PlaceFrame *out) {
    if (!known_kind(kind) || (site_kind(kind) && site == nullptr)) return TELVA_MODEL_BAD_KIND;
    double dtdb;
    int st = tdb_minus_tt_in(ctx, date.tt1, date.tt2, &dtdb);
    if (st != 0) return static_cast<short>(st);
    out->kind = kind;
    out->tdb1 = date.tt1;
    // The correction goes into the small part: 1.7 ms is 2e-8 day, only some 40 steps of a double
    // near JD 2460000, and would be coarsely rounded in the large one.
    out->tdb2 = date.tt2 + dtdb / kSecondsPerDay;
    out->elong = 0.0;

    // The states at the date of two parts: an Earth moving 30 km/s would lose 0.6 m to a
    // date rounded to one double, and the Moon seen from it 1.6 mas.
    const TwoPart tdb = two_part(out->tdb1, out->tdb2);
    auto state = [&ctx, &tdb](double jd, int targ, int cent, double *p, double *v) {
        // date_inputs_from passes a single double, so the rest of the date is put back here. The
        // exact comparison limits it to the request's own instant; a state asked for at another
        // date gets no rest.
        return ephem::jpleph_in(ctx.reader, jd, targ, cent, p, v, jd == tdb.hi ? tdb.lo : 0.0);
    };
    const bool surface = site_kind(kind);
    DateInputs in;
    st = date_inputs_from(tdb.hi, state, surface, &in);
    if (st != 0) return static_cast<short>(st);

    TerrestrialSite s{};
    if (surface) {
        out->elong = site->longitude * kDeg2Rad;
        const double phi = site->latitude * kDeg2Rad;
        s.itrs = geodetic_to_itrs(out->elong, phi, site->height);
        s.elong = out->elong;
        s.phi = phi;
        // The request carries no pole coordinates, so polar motion is taken as zero.
        s.xp = s.yp = 0.0;
        // UT1 in two parts: the TT fraction less TT - UT1 keeps the precision of the date.
        s.ut1_1 = date.tt1;
        s.ut1_2 = date.tt2 - date.deltat / kSecondsPerDay;
    }
    const EarthOrientation eo = earth_orientation(date.tt1, date.tt2);
    // Takes the nutation already computed in eo, so the obliquity and the frame agree.
    out->obliquity = true_obliquity(date.tt1, date.tt2, eo.nut.deps);
    out->frame = modern_frame(out->tdb1, out->tdb2, in.earth, eo, in.bodies.data(), in.nbodies, surface ? &s : nullptr);
    return 0;
}

double true_obliquity(double tt1, double tt2, double nut_deps) {
    return mean_obliquity_iau2006(centuries_since_j2000(tt1, tt2)) + nut_deps;
}

ModernStar modern_star_of(const cat_entry &star) {
    ModernStar s;
    s.ra = star.ra * kHoursToRad;
    s.dec = star.dec * kDeg2Rad;
    // Seconds of time per century become radians per year: 100 s per century is 1 s per year, or
    // 7.27e-5 rad. No cos(dec) factor is applied, so this stays a rate of the coordinate.
    s.pmra = star.promora * kSecondsOfTimeToRad / kYearsPerCentury;
    s.pmdec = star.promodec * kArcsecToRad / kYearsPerCentury;
    // A parallax of zero or below gives no finite distance, so the floor replaces it; a positive
    // one passes unchanged, however small.
    s.parallax = star.parallax <= 0.0 ? kParallaxFloor : star.parallax;
    s.rv = star.radialvelocity;
    return s;
}

// Reads only the frame and the star, needs no ephemeris and cannot fail, so one frame serves many
// stars.
PlaceOut star_in_frame(const PlaceFrame &f, const ModernStar &star) {
    const ModernPlace p = modern_star_in_frame(f.frame, star);
    return output(f, p.astrometric, p.cirs, p.cirs_ra, p.cirs_dec, p.true_ra);
}

// Finds the geometric distance at the date first, then lets modern_body_in_frame solve for the
// light time by calling body_at for earlier instants.
short body_in_frame(telva_context &ctx, const PlaceFrame &f, const body &object, PlaceOut *out) {
    *out = PlaceOut{};
    const TwoPart tdb = two_part(f.tdb1, f.tdb2);
    double pos[3], vel[3];
    short status = ephem::ephemeris_in(ctx, tdb.hi, object, 0, pos, vel, tdb.lo);
    if (status != 0) return status;
    const Vec3 geometric = {pos[0] - f.frame.eb[0], pos[1] - f.frame.eb[1], pos[2] - f.frame.eb[2]};
    const double dis = length(geometric);
    // Without a distance there is no direction to give, as for the Earth's centre seen from
    // itself.
    if (dis == 0.0) return TELVA_PLANET_OBSERVER_AT_BODY;

    // The deflector that is the body itself: Jupiter, Saturn, the Earth (from the surface)
    // and the Sun stand in date_inputs_from's order.
    std::size_t self = kNoDeflector;
    if (object.type == 0) {
        // The Sun is last in the list, so its index is 2 without the Earth and 3 with it.
        const std::size_t sun = f.frame.nbodies - 1;
        switch (object.number) {
            case 5: self = 0; break;
            case 6: self = 1; break;
            // In a geocentric frame the Earth is not in the list, and index 2 would name the Sun.
            case 3: self = f.frame.topocentric ? 2 : kNoDeflector; break;
            case 10: self = sun; break;
            default: break;
        }
    }
    auto body_at = [&](double tau) -> Vec3 {
        // No light time means the date itself, whose position is already at hand, which saves a
        // read.
        if (tau == 0.0) return {pos[0], pos[1], pos[2]};
        double p[3], v[3];
        // The light time is taken from the small part and the date split again, so the earlier
        // instant keeps its full precision.
        const TwoPart at = two_part(f.tdb1, f.tdb2 - tau);
        const short s = ephem::ephemeris_in(ctx, at.hi, object, 0, p, v, at.lo);
        // The callback can return only a position, so the first failure is recorded in the
        // captured status, which must be tested before b is used.
        if (s != 0 && status == 0) status = s;
        return {p[0], p[1], p[2]};
    };
    const ModernBodyPlace b = modern_body_in_frame(f.frame, body_at, self);
    if (status != 0) return status;
    // The negated comparison also rejects a NaN distance. Reaching 10 iterations counts as not
    // settled.
    if (b.iterations >= 10 || !(b.distance > 0.0)) return TELVA_PLANET_LIGHTTIME_UNSETTLED;
    *out = output(f, b.astrometric, b.cirs, b.cirs_ra, b.cirs_dec, b.true_ra);
    // This is the geometric distance at the date, not the light-time distance b.distance.
    out->dis = dis;
    return 0;
}

const PlaceFrame *kept_place_frame(telva_context &ctx, KeptFrame &k, int kind, const PlaceDate &date, const site_info *site,
                                   short *status) {
    const bool at_site = site_kind(kind) && site != nullptr;
    // For geocentric kinds the site values and deltat are set to zero in the key, so a change in
    // them does not force a rebuild.
    const double key[6] = {date.tt1,
                           date.tt2,
                           at_site ? date.deltat : 0.0,
                           at_site ? site->latitude : 0.0,
                           at_site ? site->longitude : 0.0,
                           at_site ? site->height : 0.0};
    bool hit = k.valid && k.kind == kind;
    for (int i = 0; hit && i < 6; ++i) hit = same_bits(key[i], k.key[i]);
    if (hit) {
        *status = 0;
        return &k.frame;
    }
    // place_frame writes straight into k.frame, so the old frame is lost even if the build fails;
    // clearing valid first keeps a half-built frame from being reused.
    k.valid = false;
    *status = place_frame(ctx, kind, date, site, &k.frame);
    if (*status != 0) return nullptr;
    k.kind = kind;
    for (int i = 0; i < 6; ++i) k.key[i] = key[i];
    k.valid = true;
    // Points into k, so the next call that rebuilds the frame overwrites what the caller holds.
    return &k.frame;
}

short scalar_star_place(telva_context &ctx, KeptFrame &kept, int kind, double tjd, double deltat, const site_info *site,
                        const body &home, const cat_entry &star, double &ra, double &dec) {
    ra = dec = 0.0;
    if (!is_earth(home)) return TELVA_MODEL_NOT_EARTH;
    short st;
    const PlaceFrame *f = kept_place_frame(ctx, kept, kind, split_date(tjd, deltat), site, &st);
    if (f == nullptr) return st;
    const PlaceOut o = star_in_frame(*f, modern_star_of(star));
    ra = o.ra;
    dec = o.dec;
    return 0;
}

short scalar_body_place(telva_context &ctx, KeptFrame &kept, int kind, double tjd, double deltat, const site_info *site,
                        const body &object, const body &home, double &ra, double &dec, double &dis) {
    ra = dec = dis = 0.0;
    if (!is_earth(home)) return TELVA_MODEL_NOT_EARTH;
    short st;
    const PlaceFrame *f = kept_place_frame(ctx, kept, kind, split_date(tjd, deltat), site, &st);
    // Frame failures are shifted by the offset to tell them from the body's own status, which is
    // returned unshifted below; a bad kind keeps its code.
    if (f == nullptr) return st == TELVA_MODEL_BAD_KIND ? st : static_cast<short>(st + TELVA_PLANET_EARTH_OFFSET);
    PlaceOut o;
    st = body_in_frame(ctx, *f, object, &o);
    if (st != 0) return st;
    ra = o.ra;
    dec = o.dec;
    dis = o.dis;
    return 0;
}

} // namespace telva::modern

using namespace telva;
using namespace telva::modern;

extern "C" {

// Builds its own frame on each call and leaves the context's kept frame alone. The larger date
// part belongs in tt1, as two_part needs; ha may be null, but ctx, star, ra and dec may not.
TELVA_API short telva_modern_star_place(telva_context *ctx, int kind, double tt1, double tt2, double deltat,
                                        const site_info *site, const cat_entry *star, double *ra, double *dec,
                                        double *ha) {
    *ra = *dec = 0.0;
    if (ha) *ha = 0.0;
    PlaceFrame f;
    const short st = place_frame(*ctx, kind, {tt1, tt2, deltat}, site, &f);
    if (st != 0) return st;
    const PlaceOut o = star_in_frame(f, modern_star_of(*star));
    *ra = o.ra;
    *dec = o.dec;
    if (ha) *ha = o.ha;
    return 0;
}

TELVA_API double telva_intermediate_hour_angle(double tt1, double tt2, double deltat, double longitude,
                                               double ra) {
    // The rotation angle needs UT1, so deltat is removed here, while the locator below takes TT.
    // Omitting a deltat of 69 s would turn the result by about 0.29 degrees.
    const double era = earth_rotation_angle(tt1, tt2 - deltat / kSecondsPerDay);
    const double sp = tio_locator_sp(centuries_since_j2000(tt1, tt2));
    return intermediate_hour_angle(era + sp, longitude * kDeg2Rad, ra * kHoursToRad) * kRadToHours;
}

TELVA_API short telva_modern_body_place(telva_context *ctx, int kind, double tt1, double tt2, double deltat,
                                        const site_info *site, const body *object, const body *earth, double *ra,
                                        double *dec, double *dis, double *ha) {
    *ra = *dec = *dis = 0.0;
    if (ha) *ha = 0.0;
    // A null earth is accepted and means the Earth; only a record for another body is refused.
    if (earth != nullptr && !is_earth(*earth)) return TELVA_MODEL_NOT_EARTH;
    PlaceFrame f;
    short st = place_frame(*ctx, kind, {tt1, tt2, deltat}, site, &f);
    // Tested before the offset is added, so that the caller still sees the plain code for a bad
    // kind.
    if (st == TELVA_MODEL_BAD_KIND) return st;
    if (st != 0) return static_cast<short>(st + TELVA_PLANET_EARTH_OFFSET);
    PlaceOut o;
    st = body_in_frame(*ctx, f, *object, &o);
    if (st != 0) return st;
    *ra = o.ra;
    *dec = o.dec;
    *dis = o.dis;
    if (ha) *ha = o.ha;
    return 0;
}

} // extern "C"
