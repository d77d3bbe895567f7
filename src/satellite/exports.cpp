// The C interface of the satellites (include/telva_satellite.h): converts and calls into
// satellite/.
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "satellite/body.hpp"
#include "satellite/element_sets.hpp"
#include "satellite/field.hpp"
#include "satellite/passes.hpp"
#include "satellite/satellite.hpp"
#include "satellite/sky.hpp"
#include "telva_satellite.h"

// The handle that C callers hold by pointer. The satellite is built once, in telva_satellite_new;
// the record id starts at 0, is set by the first telva_satellite_body_record that succeeds, and is
// dropped in telva_satellite_free.
struct telva_satellite {
    telva::satellite::Satellite sat;
    unsigned long long record = 0;  // its body record's id (satellite/body.hpp), 0 for none yet
};

// Crossings are kept as seconds after the start of the search, so the two-part start date is kept
// beside them; the getters below add the two to give Julian dates.
struct telva_field_crossings {
    double t0_high, t0_low;
    std::vector<telva::satellite::Crossing> crossings;
};

// Owns the sets read and the reasons for the bad ones. The text returned by
// telva_satellite_file_bad points into it.
struct telva_satellite_file {
    telva::satellite::SetsRead read;
};

namespace {

using namespace telva::satellite;

// Copies as much of src as fits in size bytes, terminator included, and terminates it. With size 4
// and "abé" (4 bytes in UTF-8), n starts at 3, byte 3 is the second half of "é", so n drops to 2
// and dst gets "ab".
void copy_text(char *dst, size_t size, const std::string &src) {
    // No room even for the terminator; size - 1 below would also wrap round to a huge count.
    if (size == 0) return;
    // Cut at a character's boundary so that a UTF-8 name stays UTF-8.
    size_t n = std::min(src.size(), size - 1);
    while (n > 0 && n < src.size() && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Field by field, the mirror of from_c: a new element has to be added to both, or it is lost on
// the way through a handle. Names longer than the C arrays are cut by copy_text.
telva_satellite_elements to_c(const ElementSet &s) {
    telva_satellite_elements e{};
    copy_text(e.name, sizeof e.name, s.name);
    copy_text(e.designator, sizeof e.designator, s.designator);
    e.catalog_number = s.catalog_number;
    e.classification = s.classification;
    e.epoch_year = s.epoch_year;
    e.epoch_day = s.epoch_day;
    e.epoch_jd = s.epoch_jd;
    e.epoch_fraction = s.epoch_fraction;
    e.ndot = s.ndot;
    e.nddot = s.nddot;
    e.bstar = s.bstar;
    e.element_number = s.element_number;
    e.inclination = s.inclination;
    e.node = s.node;
    e.eccentricity = s.eccentricity;
    e.argument_of_perigee = s.argument_of_perigee;
    e.mean_anomaly = s.mean_anomaly;
    e.mean_motion = s.mean_motion;
    e.revolution = s.revolution;
    return e;
}

// The inverse of to_c. The arrays come from the caller and may be full to the last byte with no
// terminator, so strnlen bounds the read by the array's size.
ElementSet from_c(const telva_satellite_elements &e) {
    ElementSet s;
    s.name = std::string(e.name, strnlen(e.name, sizeof e.name));
    s.designator = std::string(e.designator, strnlen(e.designator, sizeof e.designator));
    s.catalog_number = e.catalog_number;
    s.classification = e.classification;
    s.epoch_year = e.epoch_year;
    s.epoch_day = e.epoch_day;
    s.epoch_jd = e.epoch_jd;
    s.epoch_fraction = e.epoch_fraction;
    s.ndot = e.ndot;
    s.nddot = e.nddot;
    s.bstar = e.bstar;
    s.element_number = e.element_number;
    s.inclination = e.inclination;
    s.node = e.node;
    s.eccentricity = e.eccentricity;
    s.argument_of_perigee = e.argument_of_perigee;
    s.mean_anomaly = e.mean_anomaly;
    s.mean_motion = e.mean_motion;
    s.revolution = e.revolution;
    return s;
}

// Guards telva_satellite_new against elements filled in by hand: a NaN or an infinity in one of
// the listed values refuses the whole set.
bool finite_elements(const telva_satellite_elements &e) {
    for (double v : {e.epoch_jd, e.epoch_fraction, e.ndot, e.nddot, e.bstar, e.inclination, e.node, e.eccentricity,
                     e.argument_of_perigee, e.mean_anomaly, e.mean_motion})
        if (!std::isfinite(v)) return false;
    // Zero and negative mean motions are refused here, before a Satellite is built from them.
    return e.mean_motion > 0.0;
}

// A null return means an unknown code, which the callers below report as a bad argument. The
// pointer is to a shared constant, so nothing has to be freed.
const Ellipsoid *ellipsoid_of(int e) {
    if (e == TELVA_ELLIPSOID_WGS84) return &kWgs84;
    if (e == TELVA_ELLIPSOID_LIBRARY) return &kLibraryEllipsoid;
    return nullptr;
}

// Whatever is neither sunlit nor penumbra comes out as umbra, so a new Light value would need its
// own branch here.
int light_code(Light l) {
    return l == Light::sunlit ? TELVA_LIGHT_SUNLIT : l == Light::penumbra ? TELVA_LIGHT_PENUMBRA : TELVA_LIGHT_UMBRA;
}

// The values are matched to the members by position: the order here must follow the declaration of
// telva_pass_point.
telva_pass_point point_to_c(const PassPoint &p) {
    return telva_pass_point{p.utc_high, p.utc_low, p.altitude, p.azimuth, p.range,
                            light_code(p.light), p.sun_altitude, p.magnitude};
}

} // namespace

extern "C" {

// Returns the parser's own status. The elements are written only on kTleOk, so after an error *out
// still holds what the caller had there.
TELVA_API int telva_tle_parse(const char *line1, const char *line2, int check_sum, telva_satellite_elements *out,
                              char *field, size_t field_size) {
    if (!line1 || !line2 || !out) return TELVA_SATELLITE_BAD_ARGUMENT;
    ElementSet s;
    std::string at;
    const int st = parse_tle(line1, line2, check_sum != 0, s, &at);
    // Written on success as well as on error, so the buffer does not keep text from an earlier
    // call; it is left alone only when an argument was refused above.
    if (field) copy_text(field, field_size, at);
    if (st == kTleOk) *out = to_c(s);
    return st;
}

TELVA_API const char *telva_tle_status_text(int status) { return tle_status_text(status); }

// Covers the model's codes and the two general ones of this interface. The strings are literals:
// they stay valid for the whole run and must not be freed.
TELVA_API const char *telva_sgp4_status_text(int status) {
    switch (status) {
    case 0: return "no error";
    case TELVA_SGP4_MEAN_ECCENTRICITY: return "mean eccentricity outside [-0.001, 1)";
    case TELVA_SGP4_MEAN_MOTION: return "mean motion not positive";
    case TELVA_SGP4_PERTURBED_ECCENTRICITY: return "perturbed eccentricity outside [0, 1]";
    case TELVA_SGP4_SEMI_LATUS_RECTUM: return "semi-latus rectum negative";
    case TELVA_SGP4_DECAYED: return "the orbit has decayed below the Earth's surface";
    case TELVA_SATELLITE_BAD_ARGUMENT: return "a null pointer or a value out of its range";
    case TELVA_SATELLITE_NO_MEMORY: return "out of memory";
    default: return "unknown status";
    }
}

// Null is returned for refused arguments or lack of memory. A model that fails to initialise still
// gives a handle, with its code in *status, and that handle has to be freed like any other.
TELVA_API telva_satellite *telva_satellite_new(const telva_satellite_elements *elements, int gravity, int mode,
                                               int *status) {
    // Set in advance so that the early return below needs no status of its own.
    if (status) *status = TELVA_SATELLITE_BAD_ARGUMENT;
    // These ranges make the choices below exhaustive: once gravity is within 0 to 2 and mode
    // within 0 to 1, the last branch of each can stand for the one value left.
    if (!elements || gravity < 0 || gravity > 2 || mode < 0 || mode > 1 || !finite_elements(*elements))
        return nullptr;
    const Gravity g = gravity == TELVA_SGP4_WGS72 ? Gravity::wgs72
                      : gravity == TELVA_SGP4_WGS72OLD ? Gravity::wgs72old
                                                       : Gravity::wgs84;
    // The braces give only the satellite; the record id takes its default of 0, which marks the
    // body record as not yet made.
    auto *s = new (std::nothrow)
        telva_satellite{Satellite(from_c(*elements), g, mode == TELVA_SGP4_AFSPC ? OpsMode::afspc : OpsMode::improved)};
    if (!s) {
        if (status) *status = TELVA_SATELLITE_NO_MEMORY;
        return nullptr;
    }
    if (status) *status = s->sat.status();
    return s;
}

// Null is accepted. The record is dropped first because its id is stored in the handle that the
// delete destroys.
TELVA_API void telva_satellite_free(telva_satellite *s) {
    if (s) telva::satellite::drop_record(s->record);
    delete s;
}

// Makes the body record on the first call for a handle and reuses its id afterwards, then fills
// *out from it.
TELVA_API int telva_satellite_body_record(telva_satellite *s, body *out) {
    if (!s || !out) return TELVA_SATELLITE_BAD_ARGUMENT;
    // The lock is shared by all handles. Without it two threads asking for the same new handle
    // could both see 0 and make two records, and the id of one would be lost.
    static std::mutex making;  // one record per handle, made once
    std::lock_guard<std::mutex> guard(making);
    if (s->record == 0) {
        try {
            // The record gets its own shared copy of the satellite, not a pointer into the handle.
            s->record = telva::satellite::make_record(std::make_shared<const Satellite>(s->sat));
        } catch (const std::bad_alloc &) {
            return TELVA_SATELLITE_NO_MEMORY;
        }
        // An id of 0 means no record was made. The handle's id is then still 0, so a later call
        // tries again.
        if (s->record == 0) return TELVA_SATELLITE_NO_MEMORY;
    }
    telva::satellite::record_body(s->record, *out);
    return 0;
}

TELVA_API int telva_satellite_elements_of(const telva_satellite *s, telva_satellite_elements *out) {
    if (!s || !out) return TELVA_SATELLITE_BAD_ARGUMENT;
    *out = to_c(s->sat.elements());
    return 0;
}

TELVA_API int telva_satellite_status(const telva_satellite *s) {
    // A null handle gives the bad-argument code through the same return value as the model's
    // codes; telva_sgp4_status_text knows both.
    return s ? s->sat.status() : TELVA_SATELLITE_BAD_ARGUMENT;
}

TELVA_API double telva_satellite_period(const telva_satellite *s) {
    // There is no status to return here, so NaN stands for a null handle.
    return s ? s->sat.period_minutes() : NAN;
}

TELVA_API int telva_satellite_deep_space(const telva_satellite *s) { return s && s->sat.model().deep_space(); }

// Places of one satellite at m instants. Returns how many instants failed, or an error code when
// the call itself could not be carried out; the model's code for instant j is in status[j].
TELVA_API long telva_satellite_radec(telva_context *ctx, const telva_satellite *s, const site_info *site,
                                     int ellipsoid, size_t m, const telva_satellite_sky_instant *instants,
                                     int axes, int threads, double *ra, double *dec, double *distance,
                                     int *status) {
    const Ellipsoid *e = ellipsoid_of(ellipsoid);
    // With m = 0 the arrays may be null, and the call returns 0.
    if (!ctx || !s || (m && (!instants || !ra || !dec || !distance || !status)) || threads < 0 || !e ||
        (axes != TELVA_SKY_CELESTIAL && axes != TELVA_SKY_OF_DATE))
        return TELVA_SATELLITE_BAD_ARGUMENT;
    if (site && !(std::isfinite(site->latitude) && std::isfinite(site->longitude) && std::isfinite(site->height)))
        return TELVA_SATELLITE_BAD_ARGUMENT;
    // A C++ exception must not leave a function called from C, so running out of memory is turned
    // into a code.
    try {
        std::vector<SkyInstant> when(m);
        for (size_t j = 0; j < m; ++j) {
            const auto &t = instants[j];
            when[j] = SkyInstant{t.utc_high, t.utc_low, t.ut1_high, t.ut1_low, t.tt_high, t.tt_low, t.xp, t.yp};
        }
        Vec3 where{};
        // Worked out once for all the instants; without a site a null pointer is passed on
        // instead.
        if (site) where = site_position(site->latitude, site->longitude, site->height, *e);
        std::vector<RaDec> places;
        std::vector<int> statuses;
        places_of(*ctx, s->sat, site ? &where : nullptr, when, axes == TELVA_SKY_OF_DATE, threads, places, statuses);
        long failed = 0;
        for (size_t j = 0; j < m; ++j) {
            // Copied whatever the status, unlike telva_satellite_states, which puts NaN for a
            // failed state: the caller has to look at status[j] before using a place.
            ra[j] = places[j].ra_hours;
            dec[j] = places[j].dec_degrees;
            distance[j] = places[j].distance;
            status[j] = statuses[j];
            // A decayed orbit counts as a result and not as a failure. Statuses of ok, decayed and
            // mean-motion error therefore return 1.
            failed += statuses[j] == kSgp4Ok || statuses[j] == kSgp4Decayed ? 0 : 1;
        }
        return failed;
    } catch (const std::bad_alloc &) {
        return TELVA_SATELLITE_NO_MEMORY;
    }
}

// Checks and converts the request, runs the search and returns a result the caller must release
// with telva_field_crossings_free. A null return comes with its reason in *status.
TELVA_API telva_field_crossings *telva_satellites_in_field(telva_context *ctx, size_t n,
                                                           telva_satellite *const *satellites,
                                                           const site_info *site, double t0_high, double t0_low,
                                                           double t1_high, double t1_low,
                                                           const telva_field_options *options, int threads,
                                                           int *status) {
    if (status) *status = TELVA_SATELLITE_BAD_ARGUMENT;
    if (!ctx || (n && !satellites) || !options || threads < 0) return nullptr;
    const telva_field_options &o = *options;
    const Ellipsoid *e = ellipsoid_of(o.ellipsoid);
    // The high parts are subtracted from each other before the low ones are added, so the large
    // day numbers cancel and the small parts keep their digits. From 2460000.5 + 0.25 to 2460001.5
    // + 0 this gives (1 - 0.25) * 86400 = 64800 s.
    const double span_s = ((t1_high - t0_high) + (t1_low - t0_low)) * 86400.0;
    for (double v : {t0_high, t0_low, t1_high, t1_low, o.ra, o.dec, o.radius, o.ut1_minus_utc, o.tt_minus_utc, o.xp,
                     o.yp, o.tolerance_s, o.track_step_s})
        if (!std::isfinite(v)) return nullptr;
    // An empty span is allowed, up to 366 days. The negated comparisons also refuse a NaN, which
    // finite dates can still produce if their differences overflow.
    if (!e || !(span_s >= 0.0) || span_s > 366.0 * 86400.0 || !(o.radius > 0.0 && o.radius <= 180.0) ||
        o.tolerance_s < 0.0 || o.track_step_s < 0.0 || std::fabs(o.dec) > 90.0)
        return nullptr;
    if (site && !(std::isfinite(site->latitude) && std::isfinite(site->longitude) && std::isfinite(site->height)))
        return nullptr;
    try {
        std::vector<const Satellite *> sats(n);
        for (size_t i = 0; i < n; ++i) {
            // One null handle refuses the whole call; *status still holds the bad-argument code
            // set at the top.
            if (!satellites[i]) return nullptr;
            sats[i] = &satellites[i]->sat;
        }
        Vec3 where{};
        if (site) where = site_position(site->latitude, site->longitude, site->height, *e);
        FieldQuery q;
        // Right ascension comes in hours, 15 degrees to the hour, and declination in degrees. An
        // ra of 6 with dec 0 becomes pi/2 and 0, and the centre below the unit vector (0, 1, 0).
        const double ra = o.ra * 15.0 * M_PI / 180.0, dec = o.dec * M_PI / 180.0;
        q.centre = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
        q.radius = o.radius * M_PI / 180.0;
        // Points at the local variable above, which has to live until the search has returned.
        q.site = site ? &where : nullptr;
        q.t0_high = t0_high;
        q.t0_low = t0_low;
        q.span_s = span_s;
        q.ut1_minus_utc = o.ut1_minus_utc;
        q.tt_minus_utc = o.tt_minus_utc;
        q.xp = o.xp;
        q.yp = o.yp;
        // Zero asks for the default of a millisecond; negative values were refused above.
        q.tolerance_s = o.tolerance_s > 0.0 ? o.tolerance_s : 1e-3;
        q.track_step_s = o.track_step_s;
        // The start is stored with the crossings because their times count from it.
        auto *out = new telva_field_crossings{t0_high, t0_low, satellites_in_field(*ctx, sats, q, threads)};
        // Success is reported only now, when the result exists.
        if (status) *status = 0;
        return out;
    } catch (const std::bad_alloc &) {
        if (status) *status = TELVA_SATELLITE_NO_MEMORY;
        return nullptr;
    }
}

TELVA_API size_t telva_field_crossings_count(const telva_field_crossings *c) { return c ? c->crossings.size() : 0; }

// Times are given as the start's high part unchanged and the low part plus the seconds as days.
// With t0_low = 0.75 and an entry 43200 s later the low part is 1.25: it is not brought back below
// 1. The last member is the number of track points, to size the buffer for
// telva_field_crossings_track.
TELVA_API int telva_field_crossings_get(const telva_field_crossings *c, size_t i, telva_field_crossing *out) {
    if (!c || !out || i >= c->crossings.size()) return TELVA_SATELLITE_BAD_ARGUMENT;
    const Crossing &x = c->crossings[i];
    *out = telva_field_crossing{x.satellite,
                                c->t0_high,
                                c->t0_low + x.entry_s / 86400.0,
                                c->t0_high,
                                c->t0_low + x.exit_s / 86400.0,
                                x.entry_at_start,
                                x.exit_at_end,
                                x.closest_degrees,
                                x.track.size()};
    return 0;
}

// Returns the full number of track points whatever max is, so a call with a null out asks for the
// size. With 10 points and max 4, four are written and 10 is returned. A null handle or a bad
// index gives 0, the same as an empty track.
TELVA_API size_t telva_field_crossings_track(const telva_field_crossings *c, size_t i, telva_field_point *out,
                                             size_t max) {
    if (!c || i >= c->crossings.size()) return 0;
    const auto &track = c->crossings[i].track;
    for (size_t k = 0; out && k < track.size() && k < max; ++k)
        out[k] = telva_field_point{c->t0_high, c->t0_low + track[k].t_s / 86400.0, track[k].ra_hours,
                                   track[k].dec_degrees, track[k].separation_degrees};
    return track.size();
}

TELVA_API void telva_field_crossings_free(telva_field_crossings *c) { delete c; }

// States of many satellites at many instants. For every state r and v take three doubles and
// status one int, in the order in which states_of_many delivers them. The return value counts the
// failed states, or is an error code.
TELVA_API long telva_satellite_states(size_t n, telva_satellite *const *satellites, size_t m,
                                      const telva_satellite_instant *instants, int earth_fixed, int threads,
                                      double *r, double *v, int *status) {
    // Output arrays are required only when there is something to write, that is when both n and m
    // are above zero.
    if ((n && !satellites) || (m && !instants) || (n && m && (!r || !v || !status)) || threads < 0)
        return TELVA_SATELLITE_BAD_ARGUMENT;
    try {
        std::vector<const Satellite *> sats(n);
        for (size_t i = 0; i < n; ++i) {
            if (!satellites[i]) return TELVA_SATELLITE_BAD_ARGUMENT;
            sats[i] = &satellites[i]->sat;
        }
        std::vector<Instant> when(m);
        for (size_t j = 0; j < m; ++j) {
            const auto &t = instants[j];
            when[j] = Instant{t.utc_high, t.utc_low, t.ut1_high, t.ut1_low, t.xp, t.yp};
        }
        std::vector<State> states;
        std::vector<int> statuses;
        states_of_many(sats, when, earth_fixed != 0, threads, states, statuses);
        long failed = 0;
        for (size_t k = 0; k < states.size(); ++k) {
            // Decayed states keep their numbers, as in telva_satellite_radec; the caller can tell
            // them apart by the status.
            const bool ok = statuses[k] == kSgp4Ok || statuses[k] == kSgp4Decayed;
            failed += ok ? 0 : 1;
            for (int i = 0; i < 3; ++i) {
                // State k fills elements 3k to 3k + 2, so k = 2 goes to r[6], r[7] and r[8]. NaN
                // in a failed state keeps it from being taken for a position.
                r[3 * k + i] = ok ? states[k].r[i] : NAN;
                v[3 * k + i] = ok ? states[k].v[i] : NAN;
            }
            status[k] = statuses[k];
        }
        return failed;
    } catch (const std::bad_alloc &) {
        return TELVA_SATELLITE_NO_MEMORY;
    }
}

// Reads three values each from r and v and writes four to out: altitude, azimuth, range and range
// rate, in that order.
TELVA_API int telva_satellite_look(double latitude, double longitude, double height_m, int ellipsoid,
                                   const double *r, const double *v, double *out) {
    const Ellipsoid *e = ellipsoid_of(ellipsoid);
    if (!e || !r || !v || !out) return TELVA_SATELLITE_BAD_ARGUMENT;
    const Look l = look_from(latitude, longitude, height_m, *e, State{{r[0], r[1], r[2]}, {v[0], v[1], v[2]}});
    out[0] = l.altitude;
    out[1] = l.azimuth;
    out[2] = l.range;
    out[3] = l.range_rate;
    return 0;
}

// Reads three values from r and writes three to out: latitude, longitude and height.
TELVA_API int telva_satellite_subpoint(const double *r, int ellipsoid, double *out) {
    const Ellipsoid *e = ellipsoid_of(ellipsoid);
    if (!e || !r || !out) return TELVA_SATELLITE_BAD_ARGUMENT;
    const Geodetic g = subpoint({r[0], r[1], r[2]}, *e);
    out[0] = g.latitude;
    out[1] = g.longitude;
    out[2] = g.height_km;
    return 0;
}

// The length is given, so the text needs no terminator. Null means a null text or no memory; sets
// that could not be read do not make the call fail and are found through
// telva_satellite_file_bad_count and telva_satellite_file_bad.
TELVA_API telva_satellite_file *telva_satellite_read_text(const char *text, size_t length, int check_sum) {
    if (!text) return nullptr;
    auto *f = new (std::nothrow) telva_satellite_file;
    if (!f) return nullptr;
    try {
        f->read = read_element_sets(std::string_view(text, length), SetFormat::automatic, check_sum != 0);
    } catch (const std::bad_alloc &) {
        // The handle is a plain pointer, so it has to be freed by hand before leaving.
        delete f;
        return nullptr;
    }
    return f;
}

TELVA_API size_t telva_satellite_file_count(const telva_satellite_file *f) { return f ? f->read.sets.size() : 0; }

TELVA_API int telva_satellite_file_elements(const telva_satellite_file *f, size_t i, telva_satellite_elements *out) {
    if (!f || !out || i >= f->read.sets.size()) return TELVA_SATELLITE_BAD_ARGUMENT;
    *out = to_c(f->read.sets[i]);
    return 0;
}

TELVA_API size_t telva_satellite_file_bad_count(const telva_satellite_file *f) { return f ? f->read.bad.size() : 0; }

// The text belongs to the file handle and must not be used after telva_satellite_file_free. For an
// index past the end the result is null and *line is left as it was.
TELVA_API const char *telva_satellite_file_bad(const telva_satellite_file *f, size_t i, long *line) {
    if (!f || i >= f->read.bad.size()) return nullptr;
    if (line) *line = f->read.bad[i].line;
    return f->read.bad[i].reason.c_str();
}

TELVA_API void telva_satellite_file_free(telva_satellite_file *f) { delete f; }

// Returns the number of passes found, which may exceed max; the first max are written. Calling
// with max 0 and a null out counts them, and a second call with enough room fetches them.
TELVA_API long telva_satellite_passes(telva_context *ctx, const telva_satellite *s, const site_info *site,
                                      double t0_high, double t0_low, double t1_high, double t1_low,
                                      const telva_pass_options *options, telva_satellite_pass *out, size_t max,
                                      int *model_status) {
    // Cleared before the checks, so after refused arguments it reads 0: the return value has to be
    // looked at first.
    if (model_status) *model_status = 0;
    if (!ctx || !s || !site || !options || (max && !out)) return TELVA_SATELLITE_BAD_ARGUMENT;
    const Ellipsoid *e = ellipsoid_of(options->ellipsoid);
    if (!e) return TELVA_SATELLITE_BAD_ARGUMENT;
    for (double x : {t0_high, t0_low, t1_high, t1_low, site->latitude, site->longitude, site->height,
                     options->ut1_minus_utc, options->tt_minus_utc, options->xp, options->yp, options->min_altitude})
        if (!std::isfinite(x)) return TELVA_SATELLITE_BAD_ARGUMENT;
    if (std::fabs(site->latitude) > 90.0 || std::fabs(options->min_altitude) > 90.0)
        return TELVA_SATELLITE_BAD_ARGUMENT;
    try {
        Site where{site->latitude, site->longitude, site->height, *e};
        EarthRotation rot{options->ut1_minus_utc, options->tt_minus_utc, options->xp, options->yp};
        PassOptions opt;
        opt.min_altitude = options->min_altitude;
        opt.standard_magnitude = options->standard_magnitude;
        // Zero, a negative value or NaN fails this test and leaves the default tolerance of
        // PassOptions in force.
        if (options->tolerance_s > 0.0) opt.tolerance_s = options->tolerance_s;
        std::vector<Pass> passes;
        const int st = find_passes(s->sat, where, t0_high, t0_low, t1_high, t1_low, rot, opt, ctx, passes);
        // The model's code is handed on beside the passes and does not replace them: whatever
        // find_passes put in the list is still delivered.
        if (model_status) *model_status = st;
        for (size_t k = 0; k < passes.size() && k < max; ++k) {
            const Pass &p = passes[k];
            telva_satellite_pass &o = out[k];
            // Clears the whole entry first, so shadow slots that are not filled below read as
            // zero.
            o = telva_satellite_pass{};
            o.rise = point_to_c(p.rise);
            o.culmination = point_to_c(p.culmination);
            o.set = point_to_c(p.set);
            o.rise_at_start = p.rise_at_start;
            o.set_at_end = p.set_at_end;
            // The full number of shadow changes, while at most TELVA_PASS_MAX_SHADOW of them are
            // stored. A reader of the array has to stop at the smaller of the two.
            o.n_shadow = static_cast<int>(p.shadow.size());
            for (int i = 0; i < o.n_shadow && i < TELVA_PASS_MAX_SHADOW; ++i) {
                o.shadow[i].utc_high = p.shadow[i].utc_high;
                o.shadow[i].utc_low = p.shadow[i].utc_low;
                o.shadow[i].from = light_code(p.shadow[i].from);
                o.shadow[i].to = light_code(p.shadow[i].to);
            }
        }
        return static_cast<long>(passes.size());
    } catch (const std::bad_alloc &) {
        return TELVA_SATELLITE_NO_MEMORY;
    }
}

// Follows the same contract as telva_satellite_passes: the total is returned, the first max are
// written, and a null out with max 0 counts. No site is involved, so the ellipsoid and minimum
// altitude in the options are not used.
TELVA_API long telva_satellite_shadow_edges(telva_context *ctx, const telva_satellite *s, double t0_high,
                                            double t0_low, double t1_high, double t1_low,
                                            const telva_pass_options *options, telva_shadow_edge *out, size_t max,
                                            int *model_status) {
    if (model_status) *model_status = 0;
    if (!ctx || !s || !options || (max && !out)) return TELVA_SATELLITE_BAD_ARGUMENT;
    for (double x : {t0_high, t0_low, t1_high, t1_low, options->ut1_minus_utc, options->tt_minus_utc})
        if (!std::isfinite(x)) return TELVA_SATELLITE_BAD_ARGUMENT;
    try {
        EarthRotation rot{options->ut1_minus_utc, options->tt_minus_utc, options->xp, options->yp};
        std::vector<ShadowChange> edges;
        // A tolerance that is not above zero is replaced by 1e-3 s here, because this search takes
        // it as a plain argument and not through PassOptions.
        const int st = find_shadow_edges(s->sat, t0_high, t0_low, t1_high, t1_low, rot,
                                         options->tolerance_s > 0.0 ? options->tolerance_s : 1e-3, ctx, edges);
        if (model_status) *model_status = st;
        // Entries of out beyond the number found are not touched.
        for (size_t k = 0; k < edges.size() && k < max; ++k)
            out[k] = telva_shadow_edge{edges[k].utc_high, edges[k].utc_low, light_code(edges[k].from),
                                       light_code(edges[k].to)};
        return static_cast<long>(edges.size());
    } catch (const std::bad_alloc &) {
        return TELVA_SATELLITE_NO_MEMORY;
    }
}

} // extern "C"
