// The C interface of telva_minor.h: bodies, their states, places of many bodies at one date,
// magnitudes and the angles beside them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "minor/photometry.hpp"
#include "minor/readers.hpp"
#include "minor/registry.hpp"
#include "telva_minor.h"

namespace telva::minor {
namespace {

// A null result has two meanings, told apart by status. With status 0 the body was made without a
// context or is unperturbed; Body::start then takes the default context's file when a perturbed
// orbit is first integrated. With TELVA_MINOR_NO_EPHEMERIS a context was given but has no usable
// file.
std::shared_ptr<const ephem::Ephemeris> ephemeris_of(telva_context *ctx, int options, int &status) {
    status = 0;
    if (!ctx || !(options & TELVA_MINOR_PERTURBED)) return nullptr;
    if (!ephem::file_for_request(ctx->reader)) {
        status = TELVA_MINOR_NO_EPHEMERIS;
        return nullptr;
    }
    // The body shares ownership of the file, so it stays on this one for its whole life.
    return ctx->reader.file;
}

// The common end of the constructors. s0 must be heliocentric and equatorial (AU, AU/day) at the
// epoch in el, because Body propagates from s0 and not from the elements. A null return comes with
// a nonzero status, if the caller asked for one.
telva_minor_body *make(const telva_minor_elements &el, const State &s0, int options,
                       telva_context *ctx, int *status) {
    int st = 0;
    auto eph = ephemeris_of(ctx, options, st);
    if (st) {
        if (status) *status = st;
        return nullptr;
    }
    // The handle is allocated without throwing, but building the Body inside it can still throw.
    // The catch below frees the handle and turns that into a status, since callers reach this
    // through a C interface.
    auto *h = new (std::nothrow) telva_minor_body;
    if (!h) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
    try {
        // Only TELVA_MINOR_INSIDE_BODY comes back from check_epoch. An epoch outside the file
        // still yields a body, whose failure shows at the first state asked for; so does a bad
        // start when no context was given, as the file is not known yet.
        h->body = std::make_shared<Body>(el, s0, options, std::move(eph));
        // With its file known, a state inside a body that pulls is refused now.
        if (const int st = h->body->check_epoch()) {
            delete h;
            if (status) *status = st;
            return nullptr;
        }
    } catch (const std::bad_alloc &) {
        delete h;
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
    if (status) *status = 0;
    return h;
}

// The angle in degrees, 0 to 180, from the cross and dot products. Neither vector needs unit
// length, and atan2 stays accurate near 0 and 180 degrees, where an arc cosine loses digits. For
// (1,0,0) and (0,2,0), s = 2 and d = 0, giving 90.
double angle_between(const Vec3 &a, const Vec3 &b) {
    const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double s = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(s, d) * 180.0 / kPi;
}

}  // namespace

// rr and dd are the distances from the Sun and the Earth in AU, ph the phase angle in degrees. The
// result is NaN when the body has no absolute magnitude.
double magnitude(const telva_minor_elements &el, double rr, double dd, double ph) {
    if (el.is_comet) {
        if (!std::isfinite(el.M1)) return NAN;
        // K1 multiplies log10(rr) directly, with no further factor of 2.5. With M1 = 10, no K1, rr
        // = 10 and dd = 1 the magnitude is 10 + 0 + 10 = 20.
        const double k1 = std::isfinite(el.K1) ? el.K1 : 10.0;
        return el.M1 + 5.0 * std::log10(dd) + k1 * std::log10(rr);
    }
    if (!std::isfinite(el.H)) return NAN;
    const double g = std::isfinite(el.G) ? el.G : 0.15;
    // Dividing by 360 rather than 180 takes half the phase angle along with the change to radians.
    // At ph = 0 both phi are 1 and the phase term vanishes; at ph = 90 the tangent is 1, and with
    // g = 0.15 the body is about 3.18 magnitudes fainter.
    const double tan_half = std::tan(ph * telva::kPi / 360.0);
    const double phi1 = std::exp(-3.33 * std::pow(tan_half, 0.63));
    const double phi2 = std::exp(-1.87 * std::pow(tan_half, 1.22));
    return el.H + 5.0 * std::log10(rr * dd) - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

}  // namespace telva::minor

using namespace telva::minor;

extern "C" {

telva_minor_body *telva_minor_from_elements(const telva_minor_elements *el, int options,
                                            telva_context *ctx, int *status) {
    State ecl;
    // Solving for the state at the elements' own epoch also validates them: a failure here is a
    // bad argument.
    if (!el || !elements_state_ecliptic(*el, el->epoch_tdb, kGmSun, ecl)) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    telva_minor_elements copy = *el;
    // The name may fill its whole array without a terminator, so its length is bounded by the
    // field.
    copy_name(copy.name, sizeof copy.name, std::string_view(el->name, strnlen(el->name, sizeof el->name)));
    const State s0{ecliptic_to_equatorial(ecl.r), ecliptic_to_equatorial(ecl.v)};
    return make(copy, s0, options, ctx, status);
}

telva_minor_body *telva_minor_from_state(double epoch_tdb, const double *pos, const double *vel,
                                         int ecliptic, int barycentric, const char *name,
                                         int options, telva_context *ctx, int *status) {
    // Number 0 matches none of the perturbers, so such a body feels the pull of them all.
    return telva_minor_from_numbered_state(epoch_tdb, pos, vel, ecliptic, barycentric, name, 0,
                                           options, ctx, status);
}

// The number matters to the forces: 1, 2, 4 and 134340 mark the body as Ceres, Pallas, Vesta or
// Pluto, whose own pull is then left out.
telva_minor_body *telva_minor_from_numbered_state(double epoch_tdb, const double *pos,
                                                  const double *vel, int ecliptic,
                                                  int barycentric, const char *name, long number,
                                                  int options, telva_context *ctx, int *status) {
    if (!pos || !vel || !std::isfinite(epoch_tdb)) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    State s{{pos[0], pos[1], pos[2]}, {vel[0], vel[1], vel[2]}};
    // Rotation comes before the Sun is subtracted, because the Sun's state is in equatorial axes.
    if (ecliptic) s = {ecliptic_to_equatorial(s.r), ecliptic_to_equatorial(s.v)};
    if (barycentric) {
        telva_context &c = ctx ? *ctx : telva::default_context();
        double sp[3], sv[3];
        // Any failure to read the Sun is reported as out of range, whatever its cause.
        if (telva::ephem::solarsystem_in(c.reader, epoch_tdb, 10, 0, sp, sv) != 0) {
            if (status) *status = TELVA_MINOR_OUT_OF_RANGE;
            return nullptr;
        }
        for (int k = 0; k < 3; ++k) {
            s.r[k] -= sp[k];
            s.v[k] -= sv[k];
        }
    }
    telva_minor_elements el{};
    if (name) copy_name(el.name, sizeof el.name, name);
    el.number = number;
    // NaN marks the photometric parameters as absent, since 0 would be a valid magnitude. The
    // other fields stay zero, so the body counts as an asteroid without non-gravitational terms.
    el.H = el.G = el.M1 = el.K1 = NAN;
    const State ecl{equatorial_to_ecliptic(s.r), equatorial_to_ecliptic(s.v)};
    if (!state_elements(ecl, epoch_tdb, kGmSun, el)) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    return make(el, s, options, ctx, status);
}

const char *telva_minor_status_text(int status) {
    switch (status) {
        case TELVA_MINOR_OK: return "no failure";
        case TELVA_MINOR_BAD_ARGUMENT: return "not a finite orbit (or a null argument)";
        case TELVA_MINOR_NO_EPHEMERIS: return "no ephemeris file is usable";
        case TELVA_MINOR_OUT_OF_RANGE: return "a date or the epoch lies outside the ephemeris file";
        case TELVA_MINOR_INTEGRATION: return "the integration failed";
        case TELVA_MINOR_NO_MEMORY: return "out of memory";
        case TELVA_MINOR_INSIDE_BODY:
            return "the state lies inside a body that pulls on it (the Sun, a planet, the Moon, Pluto, "
                   "or Ceres, Pallas or Vesta)";
        case TELVA_MINOR_NOT_REGISTERED: return "no minor body is registered under that number and name";
        case TELVA_MINOR_FIELD_BAD_FILE: return "not a field index, or a cut or damaged one";
        case TELVA_MINOR_FIELD_VERSION: return "a field index of another version";
        case TELVA_MINOR_FIELD_BYTE_ORDER: return "a field index of the other byte order";
        case TELVA_MINOR_FIELD_OUTSIDE: return "the exposure lies outside the field index's window";
        default: return "unknown status";
    }
}

// Returns the full length of the text even when buf is too short, so a call with a null buf
// measures it. A text of 20 characters with size 8 gives 7 characters, a terminator and the result
// 20.
int telva_minor_explain(telva_minor_body *b, double tdb, int status, char *buf, size_t size) {
    std::string text;
    try {
        if (b && b->body) {
            const char *name = b->body->elements().name;
            text = std::string(*name ? name : "(no name)") + ": " + b->body->why(tdb, status);
        } else {
            text = telva_minor_status_text(status);
        }
    } catch (const std::bad_alloc &) {
        text = telva_minor_status_text(TELVA_MINOR_NO_MEMORY);
    }
    if (buf && size > 0) {
        const std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    return static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30));
}

void telva_minor_elements_of(const telva_minor_body *b, telva_minor_elements *out) {
    if (b && b->body && out) *out = b->body->elements();
}

// Heliocentric equatorial position and velocity, written only on success. The body is not const
// because a date beyond the kept span extends its integration.
int telva_minor_state(telva_minor_body *b, double tdb, double *pos, double *vel) {
    if (!b || !b->body || !pos || !vel) return TELVA_MINOR_BAD_ARGUMENT;
    State s;
    int st;
    try {
        st = b->body->state(tdb, s);
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
    if (st) return st;
    for (int k = 0; k < 3; ++k) {
        pos[k] = s.r[k];
        vel[k] = s.v[k];
    }
    return 0;
}

// Both ends equal the epoch until a perturbed state has been integrated. With a null argument
// nothing is written.
void telva_minor_kept_span(telva_minor_body *b, double *first, double *last) {
    if (!b || !b->body || !first || !last) return;
    b->body->kept_span(*first, *last);
}


short telva_minor_photometry_r(telva_context *ctx, double tjd, const body *object, double *mag,
                               double *phase, double *elongation, double *r, double *delta) {
    double dummy[5];
    // Outputs the caller left out go to dummies, so the code below writes without checks. They are
    // zeroed before the first return, so a failure never leaves old values.
    double *outs[5] = {mag ? mag : &dummy[0], phase ? phase : &dummy[1],
                       elongation ? elongation : &dummy[2], r ? r : &dummy[3],
                       delta ? delta : &dummy[4]};
    for (double *o : outs) *o = 0.0;
    if (!ctx || !object) return TELVA_EPHEMERIS_BAD_TYPE;
    body earth;
    set_body(0, 3, "Earth", &earth);
    // The distance and emission date as astro_planet finds them.
    double ra, dec, dis;
    short s = astro_planet_r(ctx, tjd, object, &earth, &ra, &dec, &dis);
    if (s) return s;
    double tdb, eb[3], ev[3], eh[3], ehv[3];
    s = get_earth_r(ctx, tjd, &earth, &tdb, eb, ev, eh, ehv);
    // The offset tells a failure for the Earth from one for the object.
    if (s) return static_cast<short>(s + TELVA_PLANET_EARTH_OFFSET);
    // Iterate the light time on the heliocentric geometry (three passes settle to 1e-8 day
    // for any body inside the planetary system).
    double bp[3], bv[3];
    // The first pass takes no light time; each later one reads the body at the date the previous
    // distance gives, about 0.0058 day earlier per AU. The Earth stays at tdb.
    double t = tdb;
    Vec3 rel{}, helio{};
    for (int pass = 0; pass < 4; ++pass) {
        s = ephemeris_r(ctx, t, object, 1, bp, bv);
        if (s) return s;
        for (int k = 0; k < 3; ++k) {
            helio[k] = bp[k];
            rel[k] = bp[k] - eh[k];
        }
        t = tdb - std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]) / TELVA_C;
    }
    const double rr = std::sqrt(helio[0] * helio[0] + helio[1] * helio[1] + helio[2] * helio[2]);
    const double dd = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
    const Vec3 to_sun{-helio[0], -helio[1], -helio[2]};
    const Vec3 to_earth{-rel[0], -rel[1], -rel[2]};
    const Vec3 earth_to_sun{-eh[0], -eh[1], -eh[2]};
    // The phase angle is measured at the body and the elongation at the Earth, hence the reversed
    // vectors. With the Earth at (1,0,0) and the body at (2,0,0) they are 0 and 180 degrees.
    const double ph = angle_between(to_sun, to_earth);
    *outs[1] = ph;
    *outs[2] = angle_between(earth_to_sun, rel);
    *outs[3] = rr;
    *outs[4] = dd;
    // An object that is not of type 1, is not registered or has no absolute magnitude gives NaN
    // with status 0; the other four outputs still hold.
    double m = NAN;
    if (object->type == 1) {
        if (const auto b = telva::minor::find(object->number, object->name)) m = telva::minor::magnitude(b->elements(), rr, dd, ph);
    }
    *outs[0] = m;
    return 0;
}

}  // extern "C"
