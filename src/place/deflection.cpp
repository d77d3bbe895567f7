// Light deflection and aberration: the exported C functions.
#include "place/deflection.hpp"

#include "place/observer.hpp"
#include "place/rotations.hpp"

namespace telva::place {
namespace {

struct SunTermsCache {
    bool valid = false;
    Vec3 key{};
    SunTerms terms{};
};
struct VelocityTermsCache {
    bool valid = false;
    Vec3 key{};
    VelocityTerms terms{};
};
SunTermsCache g_sun;
VelocityTermsCache g_velocity;

} // namespace

const SunTerms &kept_sun_terms(const Vec3 &earthvector) {
    SunTermsCache &c = g_sun;
    if (!(date_caches_enabled() && c.valid && same_bits(c.key, earthvector))) {
        c.terms = sun_terms(earthvector);
        c.key = earthvector;
        c.valid = true;
    }
    return c.terms;
}

const VelocityTerms &kept_velocity_terms(const Vec3 &ve) {
    VelocityTermsCache &c = g_velocity;
    if (!(date_caches_enabled() && c.valid && same_bits(c.key, ve))) {
        c.terms = velocity_terms(ve);
        c.key = ve;
        c.valid = true;
    }
    return c.terms;
}

} // namespace telva::place

using namespace telva::place;

extern "C" {

TELVA_API short sun_field(const double *pos, const double *earthvector, double *pos2) {
    Vec3 out;
    telva::place::sun_field(load(pos), load(earthvector), out);
    store(out, pos2);
    return 0;
}

TELVA_API short aberration(const double *pos, const double *ve, double lighttime, double *pos2) {
    Vec3 out;
    telva::place::aberration(load(pos), load(ve), lighttime, out);
    store(out, pos2);
    return 0;
}

} // extern "C"
